/*
 * Builds the connect actions for one screen and offers them to QML by group id and row URI.
 * setScreen starts _build, which gathers the parts, adds the dialogs and the TV hand-off, and ties
 * the selection bar to the screen's changes. Calls that act on rows, groups or the bar check
 * ready() first, directly or through _row and _group. Those two look the id up in the current
 * state and yield nothing when it is not there.
 */
#include "features/vpn/actions/screen_actions.h"

#include "core/providers/app_scope.h"
#include "core/providers/providers.h"
#include "features/configs/configs_controller.h"
#include "features/configs/imported_configs_controller.h"
#include "features/vpn/actions/action_dialog_host.h"
#include "features/vpn/actions/sheet_dialogs.h"
#include "features/vpn/connect/action_prompts.h"
#include "features/vpn/connect/batch_actions.h"
#include "features/vpn/connect/connect_screen_state.h"
#include "features/vpn/connect/group_actions.h"
#include "features/vpn/connect/row_actions.h"
#include "features/vpn/connect/update_runs.h"

namespace harlix {

// The parts as the app's container supplies them, read by _build when the constructor was given
// none.
ObjectProvider<const ActionParts> screenActionPartsProvider("screenActionPartsProvider",
                                                            [](ProviderRef& ref) {
                                                                return std::make_shared<const ActionParts>(
                                                                    actionPartsOf(ref.container()));
                                                            });

ScreenActions::ScreenActions(QObject* parent) : QObject(parent), host_(new ActionDialogHost(this)) {}

// With parts given, _build leaves the app container alone, and credentials_ keeps its default
// value.
ScreenActions::ScreenActions(ActionParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), host_(new ActionDialogHost(this)) {}

// Cut before the members are destroyed, so a late change of the screen cannot reach _refreshBar.
ScreenActions::~ScreenActions() { QObject::disconnect(screenWire_); }

void ScreenActions::setScreen(ConnectScreenState* screen) {
    // Until the actions are ready, another screen can still take this one's place.
    if (screen == screen_ || ready()) return;  // one screen for good
    screen_ = screen;
    _build();
    // Goes out even when _build stopped early, so listeners have to check ready() themselves.
    Q_EMIT screenChanged();
}

// The item may come before or after the build: earlier it is kept for _build to pass on, later it
// goes straight to the sheets.
void ScreenActions::setSheetItem(QQuickItem* item) {
    if (item == sheetItem_) return;
    sheetItem_ = item;
    if (sheets_) sheets_->setContext(item);
    Q_EMIT screenChanged();
}

void ScreenActions::_build() {
    if (!screen_) return;
    if (!parts_) {
        ProviderContainer* c = AppScope::container();
        if (!c) return;
        parts_ = *c->get(screenActionPartsProvider);
        credentials_ = c->get(openVpnCredentialStoreProvider);
    }
    // A copy, so the dialogs and the TV callback added below do not end up in parts_.
    ActionParts p = *parts_;
    sheets_ = std::make_shared<SheetDialogs>(QPointer<ActionDialogHost>(host_), p.strings, credentials_);
    sheets_->setContext(sheetItem_);
    p.dialogs = sheets_;
    // A callback that came with the parts is kept; otherwise the link goes out as a signal. The
    // guarded pointer turns a call after this object's end into a no-op.
    if (!p.sendToTv) {
        QPointer<ScreenActions> self(this);
        p.sendToTv = [self](QString link) {
            if (self) Q_EMIT self->sendToTvRequested(link);
        };
    }
    // Dialogs and sendToTv must be in place by now, as the parts are moved away here.
    actions_ = ConnectActions::make(screen_, std::move(p));
    QPointer<ScreenActions> self(this);
    QPointer<ConnectScreenState> s = screen_;
    // An update can report after the screen or this object has gone, so each is held weakly and
    // checked on its own.
    actions_.updates->onChange = [self, s] {
        if (s) s->requestRebuild();
        if (self) Q_EMIT self->updatesChanged();
    };
    screenWire_ = connect(screen_, &ConnectScreenState::changed, this, &ScreenActions::_refreshBar);
    // The connection covers later changes; this call picks up a selection that already exists.
    _refreshBar();
}

// Without a selection the map stays empty, which ActionRouter takes as no bar to show.
void ScreenActions::_refreshBar() {
    QVariantMap next;
    if (screen_ && ready() && screen_->selectingTabValue()) {
        const SelectionBarView v =
            actions_.batch->bar(*screen_->selectingTabValue(), *actions_.context->parts.configs->state());
        QVariantList buttons;
        for (const SelectionBarButton& b : v.buttons) {
            buttons.append(QVariantMap{{QStringLiteral("key"), b.key},
                                       {QStringLiteral("label"), b.label},
                                       {QStringLiteral("danger"), b.danger}});
        }
        next = {{QStringLiteral("count"), v.count},
                {QStringLiteral("text"), v.text},
                {QStringLiteral("buttons"), buttons},
                {QStringLiteral("pingBusy"), v.pingBusy}};
    }
    // The screen's changed signal also fires for things that leave the bar as it is; comparing
    // whole maps keeps those from reaching the listeners.
    if (next == bar_) return;
    bar_ = std::move(next);
    Q_EMIT barChanged();
}

std::optional<PingedConfig> ScreenActions::_row(const QString& groupId, const QString& uri) const {
    if (!ready()) return std::nullopt;
    const ConfigsState& st = *actions_.context->parts.configs->state();
    const std::vector<PingedConfig>* rows = nullptr;
    // "imported" and "free" name lists kept apart from the subscription groups. The loop runs
    // after both tests, so a group with one of these ids would take precedence.
    if (groupId == QLatin1String("imported")) rows = &st.importedConfigs;
    if (groupId == QLatin1String("free")) rows = &st.freeConfigs;
    for (const ConfigGroup& g : st.groups)
        if (g.id == groupId) rows = &g.configs;
    if (!rows) return std::nullopt;
    for (const PingedConfig& r : *rows)
        if (r.entry.uri == uri) return r;
    return std::nullopt;
}

std::optional<ConfigGroup> ScreenActions::_group(const QString& groupId) const {
    if (!ready()) return std::nullopt;
    for (const ConfigGroup& g : actions_.context->parts.configs->state()->groups)
        if (g.id == groupId) return g;
    return std::nullopt;
}

void ScreenActions::openRowSheet(const QString& groupId, const QString& uri, bool free, bool imported) {
    const std::optional<PingedConfig> row = _row(groupId, uri);
    if (!row) return;
    actions_.rows->openSheet(*row, RowPlace{groupId, free, imported});
}

void ScreenActions::openRowMenu(QPointF at, const QString& groupId, const QString& uri, bool free,
                                bool imported) {
    const std::optional<PingedConfig> row = _row(groupId, uri);
    if (!row) return;
    actions_.rows->openMenu(at, *row, RowPlace{groupId, free, imported});
}

void ScreenActions::openSubSheet(const QString& groupId) {
    if (const std::optional<ConfigGroup> g = _group(groupId)) actions_.groups->openSubSheet(*g);
}

void ScreenActions::openSubMenu(QPointF at, const QString& groupId) {
    if (const std::optional<ConfigGroup> g = _group(groupId)) actions_.groups->subActionsMenu(at, *g);
}

void ScreenActions::subPill(int index) {
    if (!ready()) return;
    actions_.groups->onSubPill(index, actions_.context->parts.configs->state()->groups);
}

void ScreenActions::updateNow(const QString& groupId) {
    if (const std::optional<ConfigGroup> g = _group(groupId)) actions_.updates->run(*g);
}

void ScreenActions::cancelUpdate(const QString& groupId) {
    if (const std::optional<ConfigGroup> g = _group(groupId)) actions_.updates->cancel(*g);
}

QVariantMap ScreenActions::updateLine(const QString& groupId) const {
    const std::optional<ConfigGroup> g = _group(groupId);
    // An unknown group gives an empty map, so the QML has to expect the keys to be absent.
    if (!g) return {};
    const UpdateLine line = actions_.updates->line(*g);
    return {{QStringLiteral("busy"), line.busy},
            {QStringLiteral("key"), line.key},
            {QStringLiteral("text"), line.text},
            {QStringLiteral("again"), line.again}};
}

void ScreenActions::sortSubscriptions() {
    if (ready()) actions_.groups->sortSubsSheet();
}

void ScreenActions::importGroupAction(const QString& groupId, const QString& choice) {
    if (!ready()) return;
    const std::vector<ImportGroup>& groups = actions_.context->parts.imported->state()->groups;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].id != groupId) continue;
        // The group's position is passed along because its label is made from the group and its
        // index.
        actions_.groups->onImportedGroupAction(groups[i],
                                               actions_.prompts->importGroupLabel(groups[i], int(i)), choice);
        // Leaves at once, since the action may change the list this loop runs over.
        return;
    }
}

void ScreenActions::sortImportGroups() {
    if (!ready()) return;
    std::shared_ptr<ActionDialogs> dialogs = actions_.context->parts.dialogs;
    // The sheet's task is not awaited, so this returns while the sheet is still open.
    dialogs->sortSheet(actions_.groups->importGroupsSortModel());
}

void ScreenActions::barButton(const QString& key) {
    if (ready()) actions_.runBarButton(key);
}

}  // namespace harlix
