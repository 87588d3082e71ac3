/*
 * Holds the app-wide motion preference and the single Motion object that tells QML when it
 * changes.
 */
#include "design/motion.h"

#include <QJSEngine>

namespace harlix {

namespace {
std::optional<MotionMedia>& media() {
    static std::optional<MotionMedia> one;
    return one;
}
}  // namespace

std::chrono::milliseconds Motion::d(const std::optional<MotionMedia>& m, std::chrono::milliseconds duration) {
    if (m && m->disableAnimations) return std::chrono::milliseconds(0);
    return duration;
}

const std::optional<MotionMedia>& Motion::appMedia() { return media(); }

void Motion::setAppMedia(std::optional<MotionMedia> m) {
    if (media() == m) return;
    // Stored before the signal, so bindings that read it again see the new value.
    media() = m;
    Q_EMIT instance()->mediaChanged();
}

Motion* Motion::instance() {
    static Motion* one = new Motion;
    return one;
}

Motion* Motion::create(QQmlEngine*, QJSEngine*) {
    Motion* one = instance();
    // Without this the QML engine could delete an object that C++ still shares.
    QJSEngine::setObjectOwnership(one, QJSEngine::CppOwnership);
    return one;
}

}  // namespace harlix
