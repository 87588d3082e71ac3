#pragma once

#include "core/desktop/quit_sequence.h"
#include "core/desktop/tray_menu.h"
#include "core/providers/provider_container.h"
#include "features/settings/app_settings.h"
#include "platform/desktop_window.h"
#include "platform/tray_icon.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace harlix {

class InstanceServer;

// The platform pieces the desktop integration drives: the app's window, its tray icon, and how
// the process ends.
struct DesktopParts {
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<TrayIcon> tray;
    std::function<void()> hardExit;  // the app: hardExit(), which never returns
    std::function<bool()> trayAvailable = &TrayIcon::available;
    QString trayIcon = kTrayIconAsset;
    std::chrono::milliseconds settingsWait{3000};  // how long init waits for the stored window form
};

// The app's one object that talks to the desktop around it: it sizes, centres, shows and hides
// the window, keeps its close button from ending the app while a tunnel is up, answers the
// instance channel's "activated" and "quit", keeps the tray's menu and tooltip in step with the
// connection, and runs the quit that ends the process. UI thread only.
class DesktopIntegration final : public QObject {
    Q_OBJECT
public:
    explicit DesktopIntegration(DesktopParts parts);
    ~DesktopIntegration() override;

    // The process's one, which the start-up routine installs with the app's real pieces (the
    // window a QQuickView); asking before that ends the process.
    static DesktopIntegration& instance();
    static DesktopIntegration& install(DesktopParts parts);

    // Where "activated" and "quit" of a second launch arrive; installed by init. Before init.
    void serveInstanceChannel(InstanceServer* server) { instanceServer_ = server; }

    // Once: the stored window form (waiting for the settings at most settingsWait), the window
    // sized, centred, shown and focused, prevent-close on, the window's and the lifecycle's
    // listeners, the instance channel, the tray with "Harlix" as its tooltip.
    QCoro::Task<void> init(ProviderContainer* container);
    // From now on the tray follows the container's connection controller and the connect
    // screen's choice; it refreshes at once.
    void attach(ProviderContainer* container);
    // A tray handed in after init (the start-up adds it once the window's first frame is drawn):
    // built as init builds it, then following the connection as attach says. Ignored when a
    // tray is already there or the quit has begun.
    void addTray(std::unique_ptr<TrayIcon> tray);
    // Leaves full screen or maximised, then fits and centres the window for the form. After init.
    QCoro::Task<void> applyWindowForm(WindowForm form);

    void onWindowClose();
    void onTrayMenuItemClick(const QString& key);
    // "activated" brings the window forward, "quit" quits, anything else is ignored.
    void onInstanceMethod(const QString& method);

    bool initialised() const { return _initialised; }
    bool quitting() const { return _quitting; }
    DesktopWindow* window() const { return window_.get(); }
    TrayIcon* tray() const { return tray_.get(); }
    // The running quit, or null before one.
    const QuitSequence* quitSequence() const { return quit_.get(); }
    // How often the tray was handed a menu since init (its first included).
    int menuBuilds() const { return menuBuilds_; }

private:
    QCoro::Task<WindowForm> _storedForm(ProviderContainer* container);
    QSize _fittedSize(QSize requested) const;
    void _initTray();
    void _listenToTray();
    TrayInput _trayInput() const;
    void _refreshMenu();
    void _showWindow();
    void _hideWindow();
    void _toggleWindow();
    void _quit();
    void _hardExit();

    DesktopParts parts_;
    std::unique_ptr<DesktopWindow> window_;
    std::unique_ptr<TrayIcon> tray_;
    InstanceServer* instanceServer_ = nullptr;
    ProviderContainer* initContainer_ = nullptr;

    bool _initialised = false;
    ProviderContainer* _container = nullptr;
    QMetaObject::Connection _subscription;
    QMetaObject::Connection _choiceSubscription;
    QString _lastMenuSignature;
    std::vector<TrayItem> _shownMenu;
    bool _quitting = false;
    std::shared_ptr<QuitSequence> quit_;
    int menuBuilds_ = 0;
};

}  // namespace harlix
