#include "core/desktop/desktop_integration.h"

#include "core/app_storage.h"
#include "core/async_result.h"
#include "core/desktop/close_rule.h"
#include "core/desktop/window_fit.h"
#include "core/providers/providers.h"
#include "core/state/app_activity.h"
#include "features/connect/connect_or_toggle.h"
#include "features/connect/selected_connect.h"
#include "features/links/instance_message.h"
#include "features/links/instance_server.h"
#include "features/settings/settings_providers.h"
#include "features/vpn/vpn_controller_provider.h"
#include "platform/debug_console.h"
#include "platform/screen_facts.h"
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/runtime/proxy_mode_core.h"

#include <QTimer>

namespace harlix {

namespace {

DesktopIntegration* installed = nullptr;

// Sets `result` when the settings' load completes; a timer beside it may set it first.
QCoro::Task<void> signalLoaded(std::shared_ptr<SettingsController> settings,
                               std::shared_ptr<AsyncResult<bool>> result) {
    auto loading = settings->loaded();
    co_await loading;
    if (!result->isSet()) result->set(true);
}

QCoro::Task<bool> done(QCoro::Task<void> step) {
    co_await step;
    co_return true;
}

}  // namespace

DesktopIntegration::DesktopIntegration(DesktopParts parts)
    : parts_(std::move(parts)), window_(std::move(parts_.window)), tray_(std::move(parts_.tray)) {}

DesktopIntegration::~DesktopIntegration() {
    QObject::disconnect(_subscription);
    QObject::disconnect(_choiceSubscription);
    if (instanceServer_ && _initialised) instanceServer_->setMethodHandler({});
    if (installed == this) installed = nullptr;
}

DesktopIntegration& DesktopIntegration::instance() {
    if (!installed) qFatal("the desktop integration is used before the start-up routine installed it");
    return *installed;
}

DesktopIntegration& DesktopIntegration::install(DesktopParts parts) {
    // Never deleted: the process ends through the quit's hard exit.
    if (!installed) installed = new DesktopIntegration(std::move(parts));
    return *installed;
}

QCoro::Task<void> DesktopIntegration::init(ProviderContainer* container) {
    if (_initialised) co_return;
    _initialised = true;
    initContainer_ = container;

    auto reading = _storedForm(container);
    const WindowForm form = co_await reading;
    if (window_) {
        window_->setTitle(kTrayProductName);
        window_->setMinimumSize(kMinimumWindowSize);
        window_->resizeCentred(_fittedSize(requestedSize(form)));
        window_->show();
        window_->setPreventClose(true);

        connect(window_.get(), &DesktopWindow::closeRequested, this, &DesktopIntegration::onWindowClose);
        connect(window_.get(), &DesktopWindow::focusGained, this, [] { AppActivity::windowShown(); });
        connect(window_.get(), &DesktopWindow::focusLost, this, [] { AppActivity::windowBlurred(); });
        connect(window_.get(), &DesktopWindow::minimised, this, [] { AppActivity::windowHidden(); });
        connect(window_.get(), &DesktopWindow::restored, this, [] { AppActivity::windowShown(); });
    }
    AppActivity::ensureListening();
    if (instanceServer_) {
        instanceServer_->setMethodHandler([this](QString method) { onInstanceMethod(method); });
    }
    _initTray();
    _listenToTray();
}

void DesktopIntegration::_listenToTray() {
    if (!tray_) return;
    connect(tray_.get(), &TrayIcon::leftClicked, this, &DesktopIntegration::_showWindow);
    connect(tray_.get(), &TrayIcon::itemClicked, this, &DesktopIntegration::onTrayMenuItemClick);
}

void DesktopIntegration::addTray(std::unique_ptr<TrayIcon> tray) {
    if (tray_ || !tray || _quitting) return;
    tray_ = std::move(tray);
    if (!_initialised) return;  // init builds it
    _initTray();
    _listenToTray();
    // Attached already: the menu and the tooltip as a refresh at attach would have left them.
    if (_container) tray_->setToolTip(trayTooltip(_trayInput()));
}

QCoro::Task<WindowForm> DesktopIntegration::_storedForm(ProviderContainer* container) {
    std::shared_ptr<SettingsController> settings = container->get(settingsProvider);
    if (!settings->isLoaded()) {
        // A load that fails or takes longer only leaves the form the controller holds now.
        auto result = std::make_shared<AsyncResult<bool>>();
        signalLoaded(settings, result);
        QTimer::singleShot(parts_.settingsWait, [result] {
            if (!result->isSet()) result->set(false);
        });
        co_await *result;
    }
    const WindowForm form = settings->state()->windowForm;
    co_return form;
}

QSize DesktopIntegration::_fittedSize(QSize requested) const {
    return fittedSize(requested, primaryVisibleArea());
}

void DesktopIntegration::_initTray() {
    if (!tray_) return;
    tray_->setIcon(parts_.trayIcon);
    tray_->setToolTip(kTrayProductName);
    const TrayInput input = _trayInput();
    _lastMenuSignature = trayMenuSignature(input);
    _shownMenu = trayMenuItems(input);
    tray_->setMenu(_shownMenu);
    ++menuBuilds_;
    tray_->show();
}

TrayInput DesktopIntegration::_trayInput() const {
    if (!_container) return TrayInput::of(nullptr, std::nullopt);
    const std::optional<SelectedConnect> choice = _container->get(selectedConnectProvider);
    std::optional<QString> label;
    if (choice) label = choice->label;
    const VpnController::State state = _container->get(vpnControllerProvider)->state();
    return TrayInput::of(state.get(), std::move(label));
}

void DesktopIntegration::attach(ProviderContainer* container) {
    _container = container;
    QObject::disconnect(_subscription);
    QObject::disconnect(_choiceSubscription);
    std::shared_ptr<VpnController> vpn = container->get(vpnControllerProvider);
    _subscription = connect(vpn.get(), &NotifierBase::changed, this, &DesktopIntegration::_refreshMenu);
    _choiceSubscription = connect(&container->entry(selectedConnectProvider), &ProviderEntry::changed, this,
                                  &DesktopIntegration::_refreshMenu);
    // Else Connect stays disabled until the state first changes, and the tooltip names another
    // server than Connect would use.
    _refreshMenu();
}

void DesktopIntegration::_refreshMenu() {
    if (!_initialised || !tray_ || _quitting) return;
    const TrayInput input = _trayInput();
    const QString signature = trayMenuSignature(input);
    if (signature == _lastMenuSignature) return;
    _lastMenuSignature = signature;
    _shownMenu = trayMenuItems(input);
    tray_->setMenu(_shownMenu);
    ++menuBuilds_;
    tray_->setToolTip(trayTooltip(input));
}

QCoro::Task<void> DesktopIntegration::applyWindowForm(WindowForm form) {
    if (!_initialised || !window_) co_return;
    window_->leaveFullScreen();
    window_->unMaximise();
    window_->resizeCentred(_fittedSize(requestedSize(form)));
}

void DesktopIntegration::onTrayMenuItemClick(const QString& key) {
    switch (trayActionFor(_shownMenu, key, _container != nullptr)) {
        case TrayAction::toggleVpn:
            if (_container) connectOrToggleWith(_container);
            break;
        case TrayAction::toggleWindow:
            _toggleWindow();
            break;
        case TrayAction::quit:
            // Queued: the quit removes the tray whose menu is still delivering this click.
            QTimer::singleShot(0, this, &DesktopIntegration::_quit);
            break;
        case TrayAction::none:
            break;
    }
}

void DesktopIntegration::onInstanceMethod(const QString& method) {
    if (!_initialised) return;
    if (method == QLatin1String(kActivatedMethod)) {
        _showWindow();
    } else if (method == QLatin1String(kQuitMethod)) {
        _quit();
    }
}

void DesktopIntegration::onWindowClose() {
    if (!window_) return;
    CloseInput input;
    input.preventClose = window_->preventClose();
    input.trayAvailable = parts_.trayAvailable ? parts_.trayAvailable() : false;
    if (_container) {
        const VpnController::State state = _container->get(vpnControllerProvider)->state();
        input.status = state->status;
        input.reconnecting = state->reconnecting;
    }
    const std::optional<CloseAction> action = closeActionFor(input);
    if (!action) return;
    switch (*action) {
        case CloseAction::quit:
            _quit();
            break;
        case CloseAction::hide:
            _hideWindow();
            break;
        case CloseAction::minimise:
            // Hidden with no tray, it could not come back.
            window_->minimise();
            break;
    }
}

void DesktopIntegration::_showWindow() {
    if (!window_) return;
    window_->show();
    AppActivity::windowShown();
}

void DesktopIntegration::_hideWindow() {
    if (!window_) return;
    window_->hide();
    AppActivity::windowHidden();
}

void DesktopIntegration::_toggleWindow() {
    // A minimised window counts as not shown: the item brings it forward.
    if (window_ && window_->isVisible() && !window_->isMinimised()) {
        _hideWindow();
    } else {
        _showWindow();
    }
}

void DesktopIntegration::_quit() {
    if (_quitting) return;
    _quitting = true;
    ProviderContainer* container = _container;
    ProviderContainer* store = container ? container : initContainer_;
    std::shared_ptr<VpnController> vpn = container ? container->get(vpnControllerProvider) : nullptr;

    QuitParts parts;
    parts.beginQuit = [vpn] {
        if (vpn) vpn->beginQuit();
    };
    parts.hideWindow = [this] { _hideWindow(); };
    parts.needsDisconnect = [vpn] { return vpn && quitDisconnects(vpn->state()->status); };
    parts.disconnect = [vpn] { return done(vpn->disconnect()); };
    parts.proxy = [] { return done(ProxyModeCore::shutdownForQuit()); };
    parts.ping = [] { return done(PingService::stop()); };
    parts.preventClose = [this]() -> QCoro::Task<bool> {
        if (window_) window_->setPreventClose(false);
        co_return true;
    };
    parts.tray = [this]() -> QCoro::Task<bool> {
        if (tray_) tray_->hide();
        tray_.reset();
        co_return true;
    };
    parts.window = [this]() -> QCoro::Task<bool> {
        if (window_) window_->destroy();
        co_return true;
    };
    parts.flush = [store]() -> QCoro::Task<bool> {
        // A setting written just before the quit is still in the store's queue.
        if (!store) co_return true;
        WinStore* backend = store->get(appStorageProvider)->store();
        if (!backend) co_return true;
        auto settling = backend->settled();
        const bool ok = co_await settling;
        co_return ok;
    };
    parts.hardExit = [this](QuitExit how, qint64 atMs) {
        dbg::print(dbg::desktop,
                   QStringLiteral("quit ends by the %1 after %2 ms").arg(quitExitName(how)).arg(atMs));
        _hardExit();
    };
    parts.onReport = [](const StepReport& report) {
        if (report.outcome == StepOutcome::failed || report.outcome == StepOutcome::timeout)
            dbg::print(dbg::desktop, QStringLiteral("quit step %1: %2")
                                         .arg(quitStepName(report.step), stepOutcomeName(report.outcome)));
    };
    quit_ = QuitSequence::create(std::move(parts));
    quit_->run();
}

void DesktopIntegration::_hardExit() {
    if (parts_.hardExit) parts_.hardExit();
}

}  // namespace harlix
