#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <chrono>
#include <optional>

class QJSEngine;
class QQmlEngine;
class QQuickItem;

namespace harlix {

// What the platform says about motion, as far as animations care.
struct MotionMedia {
    Q_GADGET
    QML_VALUE_TYPE(motionMedia)
    Q_PROPERTY(bool disableAnimations MEMBER disableAnimations)

public:
    bool disableAnimations = false;
    bool operator==(const MotionMedia&) const = default;
};

// Every animation duration goes through `d`, so that all of them become zero when the user's
// system asks for no animations.
class Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The app's media; QML passes it to `d` so that a binding follows a change of it.
    Q_PROPERTY(harlix::MotionMedia media READ qmlMedia NOTIFY mediaChanged)

public:
    // Zero when `media` asks for no animations; the duration unchanged without media information.
    static std::chrono::milliseconds d(const std::optional<MotionMedia>& media,
                                       std::chrono::milliseconds duration);
    // With the app's media (none until a source sets it).
    static std::chrono::milliseconds d(std::chrono::milliseconds duration) { return d(appMedia(), duration); }

    static const std::optional<MotionMedia>& appMedia();
    static void setAppMedia(std::optional<MotionMedia> media);

    Q_INVOKABLE int d(const harlix::MotionMedia& media, int ms) const {
        return static_cast<int>(d(std::optional<MotionMedia>(media), std::chrono::milliseconds(ms)).count());
    }

    static Motion* instance();
    static Motion* create(QQmlEngine*, QJSEngine*);

Q_SIGNALS:
    void mediaChanged();

private:
    explicit Motion(QObject* parent = nullptr) : QObject(parent) {}
    static MotionMedia qmlMedia() { return appMedia().value_or(MotionMedia{}); }
};

}  // namespace harlix
