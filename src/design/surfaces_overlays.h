#pragma once

#include <QtQml/qqmlregistration.h>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QVariantMap>

namespace harlix {

// The one toast of the app. `show` replaces the toast on screen at once, without its exit, and
// does nothing for an item that is in no window.
class TolmarToast : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QQuickItem* current READ current NOTIFY currentChanged)

public:
    explicit TolmarToast(QObject* parent = nullptr) : QObject(parent) {}

    // options: actionLabel (shown only with onAction), duration (ms, default 1700), icon,
    // onAction (a function).
    Q_INVOKABLE void show(QQuickItem* context, const QString& message, const QJSValue& options = QJSValue());
    QQuickItem* current() const { return current_; }

Q_SIGNALS:
    void currentChanged();

private:
    QPointer<QQuickItem> current_;
    QQmlComponent* view_ = nullptr;
};

// showTolmarSheet: `body` in a modal bottom sheet over the screen of `context`; the sheet is
// handed back, and its `finished(result)` tells how it closed (undefined when dismissed). Null
// when `context` is in no window. `bodyProperties` are set on the body before the sheet opens, so
// that it rises to the height they give it.
class TolmarSheets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit TolmarSheets(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QObject* show(QQmlComponent* body, QQuickItem* context, bool isScrollControlled = false,
                              const QVariantMap& bodyProperties = {});

private:
    QQmlComponent* sheet_ = nullptr;
};

}  // namespace harlix
