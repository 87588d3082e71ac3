/*
 * Builds the action objects of one connect screen around a shared context, routes the selection
 * bar's keys to them, and fills the parts they work with from a provider container. A bar key
 * either opens the sheet of the one selected row or goes on to the batch actions. The parts are
 * closures over controllers and the container, so tunnel state and texts are read when an action
 * runs, not when the screen is wired.
 */
#include "features/vpn/connect/connect_actions.h"

#include "core/device_form.h"
#include "core/l10n/strings.h"
#include "features/configs/configs_controller_provider.h"
#include "features/configs/imported_configs_provider.h"
#include "features/configs/subscription_providers.h"
#include "features/connect/connect_gate.h"
#include "features/settings/strings_provider.h"
#include "features/vpn/vpn_controller.h"
#include "features/vpn/vpn_controller_provider.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace harlix {

ConnectActions ConnectActions::make(ConnectScreenState* screen, ActionParts parts) {
    // The context comes first because every object below shares it; the batch actions then need
    // the prompts, and the row actions need both, so this order can't be shuffled.
    auto context = std::make_shared<ActionContext>(ActionContext{std::move(parts), screen});
    ConnectActions a;
    a.context = context;
    a.prompts = std::make_shared<ActionPrompts>(context);
    a.batch = std::make_shared<BatchActions>(context, a.prompts);
    a.rows = std::make_shared<RowActions>(context, a.prompts, a.batch);
    a.groups = std::make_shared<GroupActions>(context, a.prompts);
    a.updates = std::make_shared<UpdateRuns>(context);
    // The guarded pointer turns null when the screen is destroyed, so a late change from an update
    // run is dropped.
    QPointer<ConnectScreenState> s(screen);
    a.updates->onChange = [s] {
        if (s) s->requestRebuild();
    };
    return a;
}

QCoro::Task<void> ConnectActions::openSingleSelectionMenu() {
    const std::vector<SelectedListRow> selected = batch->selectedRows(*context->parts.configs->state());
    // Selected rows that left the lists are not counted, so a selection of two with one gone still
    // opens the sheet of the other.
    if (selected.size() != 1) co_return;
    const bool imported = selected.front().groupId == QLatin1String("imported");
    std::shared_ptr<RowActions> r = rows;
    auto opening = r->openSheet(selected.front().row, RowPlace{selected.front().groupId, false, imported});
    co_await opening;
}

QCoro::Task<void> ConnectActions::runBarButton(QString key) {
    if (!context->mounted()) co_return;
    if (key == QLatin1String("manage")) {
        auto opening = openSingleSelectionMenu();
        co_await opening;
        co_return;
    }
    // The local copy keeps the batch actions alive while the coroutine is suspended.
    std::shared_ptr<BatchActions> b = batch;
    auto running = b->runButton(key);
    co_await running;
}

bool openUrlOnDesktop(const QUrl& url) { return QDesktopServices::openUrl(url); }

ActionParts actionPartsOf(ProviderContainer& container) {
    // The closures below keep this bare pointer, so the container must outlive the parts.
    ProviderContainer* c = &container;
    ActionParts p;
    p.imported = c->get(importedConfigsProvider);
    p.subscriptions = c->get(subscriptionsProvider);
    p.configs = c->get(configsControllerProvider);
    p.gate = c->get(connectGateProvider);
    std::shared_ptr<VpnController> vpn = c->get(vpnControllerProvider);
    p.runtime = [vpn] { return *vpn->state(); };
    p.tunnel.disconnect = [vpn] { vpn->disconnect(); };
    p.tunnel.relabelActive = [vpn](QString remark, QString uri) {
        vpn->relabelActive(std::move(remark), std::move(uri));
    };
    p.tunnel.switchTo = [vpn](ConfigEntry entry, std::optional<QString> session) {
        return vpn->switchTo(std::move(entry), std::move(session));
    };
    p.strings = [c] { return *c->get(stringsProvider); };
    p.tvText = [c](const char* key) {
        // Built anew from the current locale on each call, so a language change shows at the next
        // text.
        return TvStrings(c->get(stringsProvider)->locale()).tvT(QLatin1String(key));
    };
    p.setClipboard = [](QString text) {
        QClipboard* board = QGuiApplication::clipboard();
        if (!board) return false;
        board->setText(text);
        // Reading the text back is the test of success: false means the clipboard did not take it.
        return board->text() == text;
    };
    p.openUrl = [](QUrl url) { return openUrlOnDesktop(url); };
    p.sendToTv = [](QString) {};
    p.onTv = [] { return DeviceForm::isTv(); };
    p.fetchStates = [c] { return c->get(subFetchStatusProvider); };
    return p;
}

}  // namespace harlix
