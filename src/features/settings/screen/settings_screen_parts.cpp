/*
 * Turns a provider container into the bundle of callables the settings screen runs on. Building it
 * only looks up the settings and VPN controllers; the work behind a callable starts when the
 * screen calls it. Most closures keep a bare pointer to the container, so the container has to
 * outlive the bundle and every call made through it. Failed or unfinished look-ups reach the
 * screen as an empty optional or an empty list, not as an error.
 */
#include "features/settings/screen/settings_screen_parts.h"

#include "core/desktop/desktop_integration.h"
#include "core/providers/providers.h"
#include "design/motion.h"
#include "features/announcement/quick_notice_presenter.h"
#include "features/announcement/update_notice.h"
#include "features/backup/backup_parts.h"
#include "features/settings/settings_controller.h"
#include "features/settings/settings_providers.h"
#include "features/settings/strings_provider.h"
#include "features/vpn/proxy_mode/change_connection_mode.h"
#include "features/vpn/vpn_controller.h"
#include "features/vpn/vpn_controller_provider.h"
#include "vpn_core/build/rule_set_cache.h"

#include <QClipboard>
#include <QCoro/QCoroTimer>
#include <QGuiApplication>

namespace harlix {

namespace {
// Takes its arguments by value because a coroutine outlives the call that started it: references
// could dangle while the sheet is open. The QPointer turns null if the screen's item is destroyed
// meanwhile.
QCoro::Task<void> offerUpdateOver(ContainerLink container, QPointer<QQuickItem> screen, UpdateInfo info) {
    NoticeContext context;
    context.container = std::move(container);
    context.presenter = std::make_shared<QuickNoticePresenter>(std::move(screen));
    context.opener = std::make_shared<DesktopNoticeLinkOpener>();
    co_await UpdateNotice::showUpdateSheet(std::move(context), std::move(info));
}
}  // namespace

SettingsScreenParts settingsScreenPartsOf(ProviderContainer& container) {
    ProviderContainer* c = &container;
    SettingsScreenParts parts;
    parts.settings = c->get(settingsProvider);
    // Looked up anew on each call, so a text read after a language change comes from the
    // provider's current strings.
    parts.strings = [c] { return *c->get(stringsProvider); };
    // Resolved once and shared: both closures below own the controller, and the status and the
    // reconnect concern the same one.
    std::shared_ptr<VpnController> vpn = c->get(vpnControllerProvider);
    parts.status = [vpn] { return vpn->state()->status; };
    parts.reconnectNow = [vpn] { return vpn->reconnectNow(); };
    parts.changeMode = [c](ConnectionMode mode) { changeConnectionMode(*c, mode); };
    parts.applyWindowForm = [](WindowForm form) {
        return DesktopIntegration::instance().applyWindowForm(form);
    };
    parts.cachedRuleSets = [] { return static_cast<int>(RuleSetCache::instance().cachedPaths().size()); };
    parts.refreshRuleSets = [] { return RuleSetCache::instance().refresh(); };
    parts.exportBackup = [c] { return Backup::exportToClipboard(backupPartsOf(*c)); };
    parts.restoreBackup = [c](QString text) {
        return Backup::importFromText(backupPartsOf(*c), std::move(text));
    };
    // The capture lives in the closure, not in the coroutine's frame. It is read before the first
    // suspension only; keep it so, or the task depends on the bundle still existing when it
    // resumes.
    parts.appVersion = [c]() -> QCoro::Task<std::optional<QString>> {
        const Computed<QString> version = co_await c->get(appVersionProvider);
        co_return version.value;
    };
    parts.coreVersions = [c]() -> QCoro::Task<QList<CoreVersion>> {
        const Computed<QList<CoreVersion>> versions = co_await c->get(coreVersionsProvider);
        co_return versions.value.value_or(QList<CoreVersion>());
    };
    parts.checkUpdate = [c]() -> QCoro::Task<std::optional<UpdateInfo>> {
        // Without this the get below could hand back the result of an earlier check.
        c->invalidate(updateCheckProvider);
        const Computed<std::optional<UpdateInfo>> info = co_await c->get(updateCheckProvider);
        // Two layers of optional become one: no result yet and a result without an answer both
        // come out as none.
        co_return info.value.value_or(std::nullopt);
    };
    parts.offerUpdate = [c](QPointer<QQuickItem> screen, UpdateInfo info) {
        return offerUpdateOver(c->link(), std::move(screen), std::move(info));
    };
    parts.copyText = [](QString text) {
        // The clipboard belongs to the GUI application; under a plain QCoreApplication, or none,
        // the cast gives null and the copy does nothing.
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            app->clipboard()->setText(text);
    };
    parts.wait = [](std::chrono::milliseconds ms) -> QCoro::Task<void> { co_await QCoro::sleepFor(ms); };
    parts.motion = [](std::chrono::milliseconds ms) { return Motion::d(ms); };
    return parts;
}

ObjectProvider<const SettingsScreenParts> settingsScreenPartsProvider(
    "settingsScreenPartsProvider", [](ProviderRef& ref) {
        return std::make_shared<const SettingsScreenParts>(settingsScreenPartsOf(ref.container()));
    });

}  // namespace harlix
