#include "startup.h"

#include "app/root_state.h"

#include "core/async_result.h"
#include "core/desktop/desktop_integration.h"
#include "core/device_form.h"
#include "core/http/curl_library.h"
#include "core/off_loop.h"
#include "core/providers/app_scope.h"
#include "design/motion_setting.h"
#include "design/tolmar_fonts.h"
#include "features/settings/settings_providers.h"
#include "platform/debug_console.h"
#include "platform/desktop_window.h"
#include "platform/screen_facts.h"
#include "platform/tray_icon.h"

#include <QApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Harlix_AppPlugin)

namespace harlix {

namespace {
QPointer<QQuickView> view;  // gone with the window at the quit
}  // namespace

void askFramesWithShortHold() {
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")) qputenv("QT_QPA_UPDATE_IDLE_TIME", "1");
}

std::unique_ptr<QApplication> makeApplication(int& argc, char** argv) {
    askFramesWithShortHold();
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Harlix"));
    QApplication::setOrganizationDomain(QStringLiteral("harlix.com"));
    QApplication::setQuitOnLastWindowClosed(false);
    return app;
}

QQuickView* appView() { return view; }

namespace {
// Resumes once `component` has compiled (or failed to), or is gone with the engine; from the
// event loop, never inside the component's own signal (the start-up goes on to delete it).
QCoro::Task<void> compiledOrGone(QPointer<QQmlComponent> component) {
    if (!component || !component->isLoading()) co_return;
    auto finished = std::make_shared<AsyncResult<bool>>();
    const auto finish = [finished] {
        if (!finished->isSet()) finished->set(true);
    };
    QObject::connect(component, &QQmlComponent::statusChanged, qApp, finish, Qt::QueuedConnection);
    QObject::connect(component, &QObject::destroyed, qApp, finish, Qt::QueuedConnection);
    co_await *finished;
}

// Resumes once the view has drawn a frame, or is gone, or `longest` has passed (a window that
// is never exposed draws nothing).
QCoro::Task<void> drawnOrGone(QPointer<QQuickView> window, std::chrono::milliseconds longest) {
    if (!window) co_return;
    auto drawn = std::make_shared<AsyncResult<bool>>();
    const auto finish = [drawn] {
        if (!drawn->isSet()) drawn->set(true);
    };
    QPointer<QObject> guard = new QObject(window);
    QObject::connect(window, &QQuickWindow::frameSwapped, guard, finish, Qt::QueuedConnection);
    QObject::connect(window, &QObject::destroyed, qApp, finish, Qt::QueuedConnection);
    QTimer::singleShot(longest, qApp, finish);
    co_await *drawn;
    delete guard.data();
}
}  // namespace

QCoro::Task<void> startApp(StartupParts parts) {
    ProviderContainer* container = parts.container;
    // Followed for the life of the process.
    static MotionSetting* motion = new MotionSetting();
    (void)motion;
    AppScope::set(container);
    // The fonts are added on a worker while the window is set up and its first frame drawn; the
    // root's first frame shows no text, and its screens are made once the fonts are in.
    RootState::holdForFonts();
    auto addingFonts = runOffLoop(*QThreadPool::globalInstance(), &TolmarFonts::addFonts);
    // The settings' read starts on the store's worker now, while the window and its engine are
    // made; the window set-up below awaits the same controller.
    (void)container->get(settingsProvider);

    auto owned = std::make_unique<QQuickView>();
    view = owned.get();
    // Qt 6.4's engine does not look for modules in the resources by itself.
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setColor(Qt::black);
    QObject::connect(view, &QQuickView::statusChanged, view, [](QQuickView::Status status) {
        if (status != QQuickView::Error) return;
        for (const QQmlError& e : view->errors()) dbg::print(dbg::desktop, e.toString());
    });
    // The root is compiled on the type loader's thread while this one sets the window up and the
    // settings are read. Held until setSource, which then takes the compiled type from the
    // engine's cache; a child of the engine, so a quit meanwhile takes it along.
    const QUrl root(QStringLiteral("qrc:/qt/qml/Harlix/App/TolmarApp.qml"));
    QPointer<QQmlComponent> compiled =
        new QQmlComponent(view->engine(), root, QQmlComponent::Asynchronous, view->engine());
    auto compiling = compiledOrGone(compiled);

    // The tray comes after the window's first frame (below): making its menu, the first widget,
    // and showing the icon took a tenth of the start-up, and nothing of the frame needs it.
    DesktopParts desktopParts;
    desktopParts.window = std::make_unique<DesktopWindow>(std::move(owned));
    desktopParts.hardExit = std::move(parts.hardExit);
    desktopParts.trayIcon = QStringLiteral(":/qt/qml/Harlix/App/") + kTrayIconAsset;
    DesktopIntegration& desktop = DesktopIntegration::install(std::move(desktopParts));
    desktop.serveInstanceChannel(parts.instance);
    auto initialising = desktop.init(container);
    co_await initialising;

    auto forming = DeviceForm::init();
    co_await forming;
    // A desktop window has no orientation to lock; asked for the record, as a handheld would be.
    (void)DeviceForm::allowedOrientations(screenFacts());

    // The error view is the root's own: each screen part is hosted by a ScreenHost that shows its
    // build failure in its place.
    desktop.attach(container);

    co_await compiling;
    if (view) {
        view->setSource(root);
        delete compiled;
    }
    // The root's first frame, drawn from here on.
    auto drawing = drawnOrGone(view, std::chrono::seconds(1));
    const TolmarFonts::Result fonts = co_await addingFonts;
    for (const QString& problem : fonts.problems) dbg::print(dbg::desktop, problem);
    TolmarFonts::setFallbacks();
    RootState::fontsAdded();

    co_await drawing;
    // Opened off this thread now, before the boot step's first backend call needs it here.
    QThreadPool::globalInstance()->start([] { (void)libcurl(); });
    desktop.addTray(std::make_unique<TrayIcon>());
}

}  // namespace harlix
