#pragma once

// Header-only so the test-support library stays free of Qt; include it from screen tests.
//
//     harlix::test::QuickLoader view(QUrl("qrc:/qt/qml/Harlix/App/TolmarApp.qml"), QSize(1100, 700));
//     ASSERT_TRUE(view.loaded());
//     auto* gate = view.require("authGate");
//     ASSERT_TRUE(view.waitFrame());
//
// A QML warning while the loader lives (an engine warning, console.warn, a binding loop, a
// failed import) fails the running test when the loader goes, with every warning listed.
#include <QMessageLogContext>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <utility>

#include "support/quick_scene.h"

namespace harlix::test {

class QuickLoader {
public:
    // Loads the root item from a URL (qrc:/qt/qml/... of a module built into the test).
    explicit QuickLoader(const QUrl& url, QSize size = QSize(1100, 700)) : QuickLoader(size) {
        view_->setSource(url);
        finishLoad();
    }
    // Loads a root item made from source text, which may import the modules built into the test.
    QuickLoader(const QByteArray& qml, QSize size, const QUrl& base = QUrl(QStringLiteral("qrc:/loader.qml")))
        : QuickLoader(size) {
        auto* component = new QQmlComponent(view_->engine(), view_.get());
        component->setData(qml, base);
        view_->setContent(base, component, component->create());
        finishLoad();
    }
    ~QuickLoader() {
        view_.reset();  // its last frames and the engine's teardown may still warn
        uninstall();
        if (!warnings_.isEmpty())
            ADD_FAILURE() << "QML warnings while loading or running:\n" << warnings_.join('\n').toStdString();
    }
    QuickLoader(const QuickLoader&) = delete;
    QuickLoader& operator=(const QuickLoader&) = delete;

    bool loaded() const { return view_->status() == QQuickView::Ready && view_->rootObject(); }
    QQuickView* view() const { return view_.get(); }
    QQuickItem* root() const { return view_->rootObject(); }
    QQmlEngine& engine() const { return *view_->engine(); }

    // The item of that name at or below the root, by the item tree; nullptr when there is none.
    template <typename T = QQuickItem>
    T* find(const QString& objectName) const {
        return qobject_cast<T*>(QuickScene::findItem(root(), objectName));
    }
    // As find, and a failure of the test naming the item when it is missing.
    template <typename T = QQuickItem>
    T* require(const QString& objectName) const {
        T* item = find<T>(objectName);
        if (!item) ADD_FAILURE() << "no item \"" << objectName.toStdString() << "\" under the root";
        return item;
    }
    // Waits until an item of that name is there (a Loader's or a StackView's page comes later).
    template <typename T = QQuickItem>
    T* waitFor(const QString& objectName,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
        T* item = nullptr;
        spinUntil([&] { return (item = find<T>(objectName)) != nullptr; }, timeout);
        if (!item) ADD_FAILURE() << "item \"" << objectName.toStdString() << "\" did not appear";
        return item;
    }

    // Waits until no Loader under the root is still making its item (rows load asynchronously).
    bool waitLoaders(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
        return spinUntil([&] { return !anyLoading(root()); }, timeout);
    }

    // Asks for a frame and waits until the window has swapped it; false on time-out.
    bool waitFrame(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
        const int before = frames_.load();
        view_->update();
        return spinUntil([&] { return frames_.load() > before; }, timeout);
    }
    int framesSwapped() const { return frames_.load(); }

    // What warned so far; the destructor fails the test when it is not empty.
    QStringList warnings() const {
        QMutexLocker lock(&mutex());
        return warnings_;
    }
    // Takes the warnings a test provoked on purpose and checked, so they do not fail it.
    QStringList takeWarnings() {
        QMutexLocker lock(&mutex());
        return std::exchange(warnings_, {});
    }

private:
    explicit QuickLoader(QSize size) {
        // Frames as the benchmarks count them; a test that names another backend keeps it.
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
        guiApp();
        install();
        view_ = std::make_unique<QQuickView>();
        addQtQmlImportPath(*view_->engine());
        view_->setResizeMode(QQuickView::SizeRootObjectToView);
        view_->resize(size);
        QObject::connect(view_->engine(), &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            QMutexLocker lock(&mutex());
            for (const QQmlError& e : list) warnings_ << e.toString();
        });
        QObject::connect(view_.get(), &QQuickWindow::frameSwapped, [this] { ++frames_; });
    }
    static bool anyLoading(QQuickItem* item) {
        if (!item) return false;
        // Loader.Loading
        if (item->inherits("QQuickLoader") && item->property("status").toInt() == 2) return true;
        for (QQuickItem* child : item->childItems())
            if (anyLoading(child)) return true;
        return false;
    }
    void finishLoad() {
        for (const QQmlError& e : view_->errors()) addWarning(e.toString());
        if (!view_->rootObject()) addWarning(QStringLiteral("the root did not load"));
        view_->show();
    }
    void addWarning(const QString& text) {
        QMutexLocker lock(&mutex());
        if (!warnings_.contains(text)) warnings_ << text;
    }

    // QML's warnings that bypass the engine's signal (console.warn, some binding and import
    // messages) arrive at the message handler, from any thread.
    static bool fromQml(const QMessageLogContext& context) {
        const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
        const QByteArray file = context.file ? QByteArray(context.file) : QByteArray();
        return category == "qml" || category == "js" || category.startsWith("qt.qml") ||
               file.endsWith(".qml") || file.endsWith(".js") || file.endsWith(".mjs");
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg && fromQml(context)) {
            QMutexLocker lock(&mutex());
            if (active()) active()->warnings_ << text;
        }
        if (previous()) previous()(type, context, text);
    }
    void install() {
        QMutexLocker lock(&mutex());
        active() = this;
        previous() = qInstallMessageHandler(&QuickLoader::handler);
    }
    void uninstall() {
        QMutexLocker lock(&mutex());
        qInstallMessageHandler(previous());
        previous() = nullptr;
        active() = nullptr;
    }
    static QMutex& mutex() {
        static QMutex m;
        return m;
    }
    static QuickLoader*& active() {
        static QuickLoader* loader = nullptr;
        return loader;
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler h = nullptr;
        return h;
    }

    std::unique_ptr<QQuickView> view_;
    std::atomic<int> frames_{0};
    QStringList warnings_;
};

}  // namespace harlix::test
