#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace harlix {

// On a remote the focused control is always drawn as focused, whatever moved the focus there (a
// key, a click, a tap): Qt draws focus only after the keyboard moved it. Once a remote chrome
// asked for it, every window an instance sits in keeps it for the rest of the process.
class FocusShownAlways : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY changed)
    Q_PROPERTY(bool remote READ remote WRITE setRemote NOTIFY changed)

public:
    explicit FocusShownAlways(QObject* parent = nullptr) : QObject(parent) {}

    QQuickItem* item() const { return item_; }
    void setItem(QQuickItem* item);
    bool remote() const { return remote_; }
    void setRemote(bool remote);

    // Asked for once in this process.
    static bool on();
    // The focus of `window` is shown from now on (again: nothing).
    static void keepIn(QQuickWindow* window);

Q_SIGNALS:
    void changed();

private:
    void apply();

    QPointer<QQuickItem> item_;
    QMetaObject::Connection windowWatch_;
    bool remote_ = false;
};

// Lives in a window: follows its focus and marks each focused control as focused by a key.
class FocusShownKeeper final : public QObject {
    Q_OBJECT

public:
    explicit FocusShownKeeper(QQuickWindow* window);

private Q_SLOTS:
    void follow();
    void recheck();

private:
    QQuickWindow* window_;
    QPointer<QQuickItem> control_;
    QMetaObject::Connection reasonWatch_;
};

}  // namespace harlix
