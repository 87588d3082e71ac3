// The app's parts of the connect screen, apart from the state: the list controller's header
// and the rows model's do not meet in one file.
#include "core/state/app_activity.h"
#include "features/configs/configs_controller.h"
#include "features/configs/configs_controller_provider.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/imported_configs_provider.h"
#include "features/configs/subscription_providers.h"
#include "features/configs/subscriptions_controller.h"
#include "features/settings/settings_providers.h"
#include "features/settings/strings_provider.h"
#include "features/vpn/connect/connect_screen_state.h"
#include "features/vpn/vpn_controller_provider.h"
#include "vpn_core/runtime/proxy_mode_core.h"
#include "vpn_core/runtime/vpn_core.h"

#include <QDebug>

namespace harlix {

namespace {
// Null until a hook is plugged in. connectScreenPartsOf() reads it while it builds the parts, so a
// hook plugged in later does not reach parts that already exist.
AddSheetShowHook addSheetShowHook = nullptr;

// Its caller does not await it, so a failure has to end here: an std::exception from either step
// is logged and goes no further. The pointers and the id are taken by value because they must last
// across both waits.
QCoro::Task<void> reorderThenSort(std::shared_ptr<ImportedConfigsController> imported,
                                  std::shared_ptr<ConfigsController> lists, QString groupId, int from,
                                  int to) {
    try {
        auto moving = imported->reorderInGroup(groupId, from, to);
        co_await moving;
        // Runs only once the move has finished, so the lists are ordered by the new arrangement; a
        // move that throws skips it.
        auto ordering = lists->applyLocalOrder();
        co_await ordering;
    } catch (const std::exception& e) {
        qWarning() << "imported reorder failed:" << e.what();
    }
}
}  // namespace

void plugAddSheetShow(AddSheetShowHook hook) { addSheetShowHook = hook; }

ConnectScreenParts connectScreenPartsOf(ProviderContainer& container) {
    // Kept as a bare pointer by the parts and some closures, so the container must outlive them.
    ProviderContainer* c = &container;
    ConnectScreenParts parts;
    parts.container = c;
    parts.settings = c->get(settingsProvider);
    std::shared_ptr<ConfigsController> lists = c->get(configsControllerProvider);
    // Returns a copy of the state as it is at the call, which lets a rebuild work on one
    // unchanging snapshot.
    parts.configs = [lists] { return *lists->state(); };
    parts.configsChanges = lists;
    std::shared_ptr<VpnController> vpn = c->get(vpnControllerProvider);
    parts.runtime = [vpn] { return *vpn->state(); };
    // Only the change signal comes from this provider; the runtime itself is read from the
    // controller above.
    parts.runtimeChanges = c->get(vpnShapeProvider);
    parts.gate = c->get(connectGateProvider);
    parts.liveMembers = [vpn] { return vpn->liveMembers(); };
    parts.urltestNow = [] { return urltestNowOf(VpnCore::instance()); };
    parts.appShown = [] { return AppActivity::current().value().visible; };
    parts.strings = [c] { return *c->get(stringsProvider); };
    parts.softRefresh = [lists] { lists->softRefresh(); };
    parts.pingFreeAll = [lists] { lists->pingFreeAll(); };
    std::shared_ptr<SubscriptionsController> subs = c->get(subscriptionsProvider);
    std::shared_ptr<ImportedConfigsController> imported = c->get(importedConfigsProvider);
    parts.addSheet.subscriptionIds = [subs] {
        QStringList ids;
        // Bare subscription ids, without the "sub_" that the screen puts in front to name a page.
        for (const Subscription& s : *subs->state()) ids.append(s.id);
        return ids;
    };
    parts.imported = [imported] { return *imported->state(); };
    parts.importedChanges = imported;
    parts.pingTargets = [lists](std::vector<RowTarget> targets) { lists->pingTargets(std::move(targets)); };
    parts.cancelRefresh = [lists] { lists->cancelRefresh(); };
    parts.reorderImported = [imported, lists](QString groupId, int from, int to) {
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on by
        // itself.
        reorderThenSort(imported, lists, std::move(groupId), from, to);
    };
    parts.addSheet.importedCount = [imported] { return int(imported->state()->configs.size()); };
    parts.addSheet.liveAddedSubIds = [lists] { return lists->liveAddedSubIds(); };
    parts.addSheet.pingNewSubs = [lists](QSet<QString> ids) { return lists->pingNewSubs(std::move(ids)); };
    // Without a hook the show part stays empty, and the screen emits addSheetRequested instead of
    // opening the sheet itself.
    if (AddSheetShowHook show = addSheetShowHook)
        parts.addSheet.show = [c, show](AddSheetRequest request) { return show(*c, std::move(request)); };
    return parts;
}

// A ConnectScreenState made without parts copies these in componentComplete().
ObjectProvider<const ConnectScreenParts> connectScreenPartsProvider(
    "connectScreenPartsProvider", [](ProviderRef& ref) {
        return std::make_shared<const ConnectScreenParts>(connectScreenPartsOf(ref.container()));
    });

}  // namespace harlix
