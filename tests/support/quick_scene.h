#pragma once

// Header-only so the test-support library stays free of Qt; include it from Qt Quick tests.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "support/poll.h"

namespace harlix::test {

// The one QGuiApplication of a Qt Quick test program, on the offscreen platform unless the
// environment names another (a test that starts Xvfb sets xcb before the first call). It is
// deleted after the last test, so the font and display libraries let go of what they hold.
inline QGuiApplication& guiApp() {
    static int argc = 1;
    static char name[] = "harlix-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        struct Owner : ::testing::Environment {
            void TearDown() override { delete QCoreApplication::instance(); }
        };
        new QGuiApplication(argc, argv);
        ::testing::AddGlobalTestEnvironment(new Owner);
    }
    return *qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

// Runs the event loop until the condition holds or the timeout passes; true when it held.
inline bool spinUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    return pollUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return condition();
        },
        timeout, std::chrono::milliseconds(1));
}

// Qt 6.4 does not look for modules under the resource prefix of qt_add_qml_module by itself.
inline void addQtQmlImportPath(QQmlEngine& engine) { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }

// A window showing one QML item made from source text, with its own engine.
class QuickScene {
public:
    QuickScene(const QByteArray& qml, QSize size = QSize(400, 300),
               const QUrl& base = QUrl("qrc:/scene.qml")) {
        addQtQmlImportPath(engine_);
        QObject::connect(&engine_, &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const QQmlError& e : list) warnings << e.toString();
        });
        window_ = std::make_unique<QQuickWindow>();
        window_->resize(size);
        QQmlComponent component(&engine_);
        component.setData(qml, base);
        QObject* made = component.create();
        if (!made) {
            warnings << component.errorString();
            return;
        }
        root_ = qobject_cast<QQuickItem*>(made);
        if (!root_) {
            warnings << QStringLiteral("the scene's root is not an item");
            delete made;
            return;
        }
        root_->setParentItem(window_->contentItem());
        root_->setSize(size);
        window_->show();
        frame();
    }
    ~QuickScene() {
        delete root_;
        window_.reset();
    }
    QuickScene(const QuickScene&) = delete;
    QuickScene& operator=(const QuickScene&) = delete;

    QQuickItem* root() const { return root_; }
    QQuickWindow* window() const { return window_.get(); }
    QQmlEngine& engine() { return engine_; }

    // The item of that name at or below the root, by the item tree (a Repeater's delegates
    // are not the QObject children of anything below it).
    template <typename T = QQuickItem>
    T* find(const QString& objectName) const {
        return qobject_cast<T*>(findItem(root_, objectName));
    }
    static QQuickItem* findItem(QQuickItem* at, const QString& objectName) {
        if (!at) return nullptr;
        if (at->objectName() == objectName) return at;
        for (QQuickItem* child : at->childItems())
            if (QQuickItem* found = findItem(child, objectName)) return found;
        return nullptr;
    }
    // Waits for the window to draw a frame after everything pending, and returns it.
    QImage frame() {
        QCoreApplication::processEvents();
        return window_->grabWindow();
    }
    QRgb pixel(QPoint at) {
        const QImage img = frame();
        const qreal dpr = img.devicePixelRatio();
        return img.pixel(QPoint(int(at.x() * dpr), int(at.y() * dpr)));
    }

    QStringList warnings;

private:
    bool app_ = (guiApp(), true);  // before the engine, which needs the application
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_;
    QQuickItem* root_ = nullptr;
};

}  // namespace harlix::test
