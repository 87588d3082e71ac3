// The app's parts of the dashboard and the landscape shell, read from its container.
#include "app/shells/dashboard_screen_state.h"
#include "app/shells/landscape_shell_state.h"
#include "app/shells/screen_link_surface.h"
#include "core/providers/providers.h"
#include "core/telemetry/telemetry.h"
#include "features/announcement/quick_notice_presenter.h"
#include "features/configs/configs_controller_provider.h"
#include "features/configs/imported_configs_provider.h"
#include "features/configs/subscription_providers.h"
#include "features/links/link_intake_provider.h"
#include "features/settings/strings_provider.h"
#include "features/vpn/vpn_controller_provider.h"

namespace harlix {

// The speed mode is read from the selection the callback holds, and that same object is its change
// signal. The locale has two sources: its value comes from localeProvider at each call, its change
// signal is the language selection.
ShellSources shellSourcesOf(ProviderContainer& container) {
    ShellSources s;
    s.container = &container;
    std::shared_ptr<Selection<SpeedTestMode>> speed = container.get(speedTestModeProvider);
    s.speedMode = [speed] { return speed->value(); };
    s.speedModeChanges = speed;
    std::shared_ptr<Selection<AppLanguage>> language = container.get(languageProvider);
    // Captures a link and not the container, because this can be called after the container has
    // gone; it then answers a default QLocale.
    s.locale = [link = container.link()] {
        ProviderContainer* c = link.get();
        return c ? *c->get(localeProvider) : QLocale();
    };
    s.localeChanges = language;
    return s;
}

// Resolves the services once and lets the callbacks share ownership of them, so they live at least
// as long as the parts. What has to be looked up later goes through a link instead.
DashboardParts dashboardPartsOf(ProviderContainer& container) {
    DashboardParts parts;
    parts.shell = shellSourcesOf(container);
    parts.tvDevice = DeviceForm::isTv();
    std::shared_ptr<VpnController> vpn = container.get(vpnControllerProvider);
    parts.credentialsUri = [vpn] { return vpn->state()->credentialsUri; };
    parts.runtimeChanges = container.get(vpnShapeProvider);
    parts.retryLast = [vpn]() -> QCoro::Task<void> { co_await vpn->retryLast(); };
    // The view can outlive the container (a test's, or the app's at its very end): what runs
    // later goes through a link that is dark by then.
    const ContainerLink link = container.link();
    parts.makeNoticeQueue = [link](QPointer<QQuickItem> screen) -> std::unique_ptr<NoticeQueue> {
        // A null queue is a valid answer: firstFrameShown then goes on without notices.
        if (!link.get()) return nullptr;
        // The controller is read at each look: it is rebuilt when what it watches changes.
        return makeScreenNoticeQueue(link, std::move(screen), [link] {
            ProviderContainer* c = link.get();
            return c && c->get(configsControllerProvider)->sweeping();
        });
    };
    parts.makeLinks =
        [link, locale = parts.shell.locale](QPointer<QQuickItem> screen) -> std::shared_ptr<LinkIntake> {
        ProviderContainer* c = link.get();
        if (!c) return nullptr;
        // One surface is made per intake and the factory returns that same one at each call, so
        // all its questions open over one view and follow the current locale.
        auto surface = std::make_shared<ScreenLinkSurface>(std::move(screen), locale);
        return makeLinkIntake(*c, [surface]() -> std::shared_ptr<LinkSurface> { return surface; });
    };
    std::shared_ptr<Telemetry> telemetry = container.get(telemetryProvider);
    parts.heartbeat = [telemetry] { telemetry->heartbeat(); };
    std::shared_ptr<ConfigsController> lists = container.get(configsControllerProvider);
    // `away` is none when the window only lost focus, and then just the retry runs. After a real
    // pause the internet check comes next, and the refresh is told how long the pause was.
    parts.resumed = [vpn, lists](std::optional<std::chrono::milliseconds> away) {
        vpn->retryAfterGiveUp();
        if (!away) return;
        vpn->verifyInternet();
        lists->autoRefreshOnResume(*away);
    };
    std::shared_ptr<AppActivityNotifier> activity = container.get(appActivityProvider);
    parts.activity = [activity] { return *activity->state(); };
    parts.activityChanges = activity;
    return parts;
}

// The parts are shared as const; componentComplete copies them into the state, so no state can
// change them for another.
ObjectProvider<const DashboardParts> dashboardPartsProvider("dashboardPartsProvider", [](ProviderRef& ref) {
    return std::make_shared<const DashboardParts>(dashboardPartsOf(ref.container()));
});

LandscapeShellParts landscapeShellPartsOf(ProviderContainer& container) {
    LandscapeShellParts parts;
    parts.shell = shellSourcesOf(container);
    // Waits for configsRestoredProvider before counting, so that lists still being restored are
    // not reported as empty. None means that there is nothing to report, not that the counts are
    // zero.
    parts.restored = [link = container.link()]() -> QCoro::Task<std::optional<StoreCounts>> {
        if (!link.get()) co_return std::nullopt;
        Computed<bool> done = co_await link.get()->get(configsRestoredProvider);
        // The container may go away during the wait, so the link is asked again and the earlier
        // pointer is not reused.
        ProviderContainer* c = link.get();
        if (!done.ok() || !c) co_return std::nullopt;
        StoreCounts counts;
        counts.subscriptions = static_cast<int>(c->get(subscriptionsProvider)->state()->size());
        counts.imported = static_cast<int>(c->get(importedConfigsProvider)->state()->configs.size());
        co_return counts;
    };
    return parts;
}

ObjectProvider<const LandscapeShellParts> landscapeShellPartsProvider(
    "landscapeShellPartsProvider", [](ProviderRef& ref) {
        return std::make_shared<const LandscapeShellParts>(landscapeShellPartsOf(ref.container()));
    });

}  // namespace harlix
