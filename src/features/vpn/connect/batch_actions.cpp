/*
 * Carries out the actions of a multi-selection in the imported and subscription lists, and
 * describes the bar that offers them. _forEachSelected matches the screen's selection keys against
 * the current lists; the bar and the batch actions build on it. runButton maps a bar button's key
 * to its action. The actions that change stored configurations collect ids or links first, wait
 * for any dialog, and then call the imported controller. They leave selection mode at the end if
 * the screen is still there; a cancelled dialog keeps the selection.
 */
#include "features/vpn/connect/batch_actions.h"

#include "core/l10n/text_format.h"
#include "features/configs/configs_controller.h"
#include "features/configs/imported_configs_controller.h"
#include "features/connect/connect_gate.h"
#include "vpn_core/parse/config_parser.h"

#include <QSet>

namespace harlix {

namespace {

// Has to equal the scope part of the selection keys made for imported rows.
const QString kImported = QStringLiteral("imported");

}  // namespace

std::shared_ptr<const ConfigsState> BatchActions::lists() const { return context_->parts.configs->state(); }

// Visits in list order, not in the order of selection. A key whose row has left the list is passed
// over, and a link that stands twice in one scope is visited for both rows.
template <typename Visit>
void BatchActions::_forEachSelected(const ConfigsState& state, Visit visit) const {
    if (!context_->screen) return;
    const ConnectScreenState& s = *context_->screen;
    const std::optional<Tab> tab = s.selectingTabValue();
    if (!tab || (*tab != Tab::imported && *tab != Tab::subs)) return;
    // Views into the selection's own keys, per scope: a large selection over a large list costs
    // a lookup per row and no text made per row.
    QHash<QStringView, QSet<QStringView>> byScope;
    for (const QString& key : s.selection().keys()) {
        // A key is scope, NUL, link. For an imported row the NUL is at 8, so left(8) gives
        // "imported" and mid(9) the link. Keys without a NUL are skipped.
        const qsizetype cut = key.indexOf(QChar(u'\0'));
        if (cut < 0) continue;
        byScope[QStringView(key).left(cut)].insert(QStringView(key).mid(cut + 1));
    }
    if (byScope.isEmpty()) return;
    const auto scan = [&](const QString& scope, const std::vector<PingedConfig>& rows) {
        // A group with no selected row costs this one lookup; its rows are not read.
        const auto it = byScope.constFind(QStringView(scope));
        if (it == byScope.constEnd()) return;
        for (const PingedConfig& r : rows) {
            if (it->contains(QStringView(r.entry.uri))) visit(scope, r);
        }
    };
    if (*tab == Tab::imported) {
        scan(kImported, state.importedConfigs);
    } else {
        for (const ConfigGroup& g : state.groups) scan(g.id, g.configs);
    }
}

std::vector<SelectedListRow> BatchActions::selectedRows(const ConfigsState& state) const {
    std::vector<SelectedListRow> out;
    if (context_->screen) out.reserve(size_t(context_->screen->selection().keys().size()));
    _forEachSelected(state, [&](const QString& groupId, const PingedConfig& r) {
        out.push_back({groupId, r});
    });
    return out;
}

SelectionBarView BatchActions::bar(Tab tab, const ConfigsState& state) const {
    const ActionContext& c = *context_;
    SelectionBarView v;
    QSet<QStringView> links;  // views into the list's rows, which `state` holds
    const bool imported = tab == Tab::imported;
    _forEachSelected(state, [&](const QString&, const PingedConfig& r) {
        ++v.count;
        // One pinging row is enough to turn the ping button into cancel.
        v.pingBusy = v.pingBusy || r.pinging;
        if (imported) links.insert(QStringView(r.entry.uri));
    });
    v.text = fmt(c.t("selectedCount"), v.count);
    const auto add = [&](const char* key, const char* icon, bool danger = false) {
        // The key serves both as the label's text key and as the name runButton compares, so
        // renaming one means changing the other.
        v.buttons.push_back({QString::fromLatin1(key), c.t(key), QString::fromLatin1(icon), danger});
    };
    add("clearSelection", "close");
    if (v.count == 1) add("manage", "more");
    add(v.pingBusy ? "cancelShort" : "ping", "ping");
    if (imported) {
        add("moveToGroup", "folderMove");
        // Grouped when the first configuration of a selected link is in a group; the store is
        // read once and only selected links are remembered.
        bool grouped = false;
        QSet<QStringView> seen;
        for (const CustomConfig& config : context_->parts.imported->state()->configs) {
            const QStringView uri(config.uri);
            // Only the first configuration of a link counts, the same one selectedImportedIds
            // picks. If a link is stored first without a group and again in one, "remove from
            // group" is not offered for it.
            if (!links.contains(uri) || seen.contains(uri)) continue;
            seen.insert(uri);
            if (!config.groupId.isEmpty()) {
                grouped = true;
                break;
            }
        }
        if (grouped) add("removeFromGroup", "folderOff");
        add("delete", "delete", true);
    } else {
        add("saveToMyConfigs", "bookmarkAdd");
    }
    return v;
}

std::optional<CustomConfig> BatchActions::importedByUri(const QString& uri) const {
    for (const CustomConfig& c : context_->parts.imported->state()->configs) {
        if (c.uri == uri) return c;
    }
    return std::nullopt;
}

QStringList BatchActions::selectedImportedIds() const {
    const std::vector<SelectedListRow> rows = selectedRows(*lists());
    if (rows.empty()) return {};
    // The first configuration of each link, as a lookup over the store once.
    QHash<QString, QString> firstId;
    for (const CustomConfig& c : context_->parts.imported->state()->configs) {
        // Keeps the first id: a plain insert would overwrite it with that of a later duplicate.
        if (!firstId.contains(c.uri)) firstId.insert(c.uri, c.id);
    }
    QStringList ids;
    for (const SelectedListRow& r : rows) {
        const auto it = firstId.constFind(r.row.entry.uri);
        // Rows whose link is no longer in the store are left out, so the result can be shorter
        // than the selection.
        if (it != firstId.constEnd()) ids.append(*it);
    }
    return ids;
}

QCoro::Task<void> BatchActions::saveToConfigs() {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    QStringList links;
    for (const SelectedListRow& r : selectedRows(*lists())) {
        // Information rows are not imported; if nothing else is selected, the picker does not
        // open.
        if (!ConfigParser::isInfoUri(r.row.entry.uri)) links.append(r.row.entry.uri);
    }
    if (links.isEmpty()) co_return;
    auto picking = prompts_->pickImportGroup();
    const std::optional<QString> groupId = co_await picking;
    // Tests the optional, not the text: an empty id means "no group" and goes on to the import.
    if (!groupId) co_return;
    std::shared_ptr<ImportedConfigsController> imported = c->parts.imported;
    // The links go in as one text, one per line, so a single outcome covers them all.
    auto importing = imported->importDetailed(links.join(QChar(u'\n')), *groupId);
    const std::optional<ImportOutcome> outcome = co_await importing;
    if (!outcome) co_return;
    std::shared_ptr<ConfigsController> configs = c->parts.configs;
    auto refreshing = configs->softRefresh();
    // Awaited before the screen is checked, so the lists are refreshed even when the screen has
    // gone. It also precedes the toast.
    co_await refreshing;
    if (!c->mounted()) co_return;
    const int added = outcome->added;
    if (!groupId->isEmpty()) {
        c->toast(QStringLiteral("addedToGroup"),
                 fmt(c->t("addedToGroup"), added, prompts_->importGroupLabelById(*groupId)));
    } else {
        c->toast(QStringLiteral("addedConfigs"), fmt(c->t("addedConfigs"), added));
    }
    c->screen->_exitSelection();
}

void BatchActions::stopIfDeleted(const QStringList& links) const {
    const VpnRuntime r = context_->parts.runtime();
    if (r.status != VpnState::connected && r.status != VpnState::connecting) return;
    // With no active link, or one outside the deleted set, the connection stays up.
    if (!r.activeUri || !links.contains(*r.activeUri)) return;
    context_->parts.tunnel.disconnect();
}

QCoro::Task<void> BatchActions::deleteSelected() {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    // Taken before the question, so the number in the dialog is the number of ids passed to
    // removeMany.
    const QStringList ids = selectedImportedIds();
    if (ids.isEmpty()) co_return;
    const QString body =
        ids.size() == 1 ? c->t("deleteOneConfigBody") : fmt(c->t("deleteConfigsBody"), int(ids.size()));
    auto asking = prompts_->confirm(body, c->t("delete"), c->t("delete"));
    const bool yes = co_await asking;
    if (!yes || !c->mounted()) co_return;
    QStringList links;
    // Read before removeMany, because the rows needed to recognise the active link come from the
    // lists.
    for (const SelectedListRow& r : selectedRows(*lists())) links.append(r.row.entry.uri);
    // Comes before the removal, so the disconnect is requested while the configuration is still
    // stored.
    stopIfDeleted(links);
    std::shared_ptr<ImportedConfigsController> imported = c->parts.imported;
    auto removing = imported->removeMany(ids);
    co_await removing;
    std::shared_ptr<ConfigsController> configs = c->parts.configs;
    auto refreshing = configs->softRefresh();
    co_await refreshing;
    if (c->mounted()) c->screen->_exitSelection();
}

QCoro::Task<void> BatchActions::ungroup() {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    const QStringList ids = selectedImportedIds();
    if (ids.isEmpty()) co_return;
    std::shared_ptr<ImportedConfigsController> imported = c->parts.imported;
    // An empty group id takes the configurations out of their groups.
    auto moving = imported->moveManyToGroup(ids, QString());
    co_await moving;
    if (c->mounted()) c->screen->_exitSelection();
}

QCoro::Task<void> BatchActions::moveToGroup() {
    auto self = shared_from_this();
    // The ids are collected before the sheet opens, so a later change of selection does not alter
    // what is moved.
    auto moving = moveToGroupSheet(selectedImportedIds());
    co_await moving;
}

// Takes the list by value: the coroutine still needs it after the picker closes, when a caller's
// own list may be gone.
QCoro::Task<void> BatchActions::moveToGroupSheet(QStringList ids) {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    if (ids.isEmpty()) co_return;
    auto picking = prompts_->pickImportGroup();
    const std::optional<QString> group = co_await picking;
    if (!group) co_return;
    std::shared_ptr<ImportedConfigsController> imported = c->parts.imported;
    auto moving = imported->moveManyToGroup(ids, *group);
    co_await moving;
    if (!c->mounted()) co_return;
    // One moved configuration gets no toast; from two on, the toast gives their number and the
    // group's label.
    if (ids.size() >= 2) {
        const QString label = group->isEmpty() ? c->t("ungrouped") : prompts_->importGroupLabelById(*group);
        c->toast(QStringLiteral("addedToGroup"), fmt(c->t("addedToGroup"), int(ids.size()), label));
    }
    c->screen->_exitSelection();
}

void BatchActions::ping() {
    std::vector<RowTarget> targets;
    // Scope and link go together, so the same link selected in two groups gives two targets.
    for (const SelectedListRow& r : selectedRows(*lists())) targets.push_back({r.groupId, r.row.entry.uri});
    if (targets.empty()) return;
    context_->parts.configs->pingTargets(std::move(targets));
}

QCoro::Task<void> BatchActions::runButton(QString key) {
    auto self = shared_from_this();
    // The calls below use the screen without a further test, so this check has to come first.
    if (!context_->mounted()) co_return;
    // These keys are the ones bar() gives its buttons; a key without a branch here does nothing.
    if (key == QLatin1String("clearSelection")) {
        context_->screen->_exitSelection();
    } else if (key == QLatin1String("ping")) {
        ping();
    } else if (key == QLatin1String("cancelShort")) {
        context_->parts.configs->cancelRefresh();
    } else if (key == QLatin1String("moveToGroup")) {
        co_await moveToGroup();
    } else if (key == QLatin1String("removeFromGroup")) {
        co_await ungroup();
    } else if (key == QLatin1String("delete")) {
        co_await deleteSelected();
    } else if (key == QLatin1String("saveToMyConfigs")) {
        co_await saveToConfigs();
    }
}

}  // namespace harlix
