#include "features/vpn/connect/batch_actions.h"

#include "core/l10n/text_format.h"
#include "features/configs/configs_controller.h"
#include "features/configs/imported_configs_controller.h"
#include "features/connect/connect_gate.h"
#include "vpn_core/parse/config_parser.h"

#include <QSet>

namespace harlix {

namespace {

const QString kImported = QStringLiteral("imported");

}  // namespace

ConfigsState BatchActions::lists() const { return *context_->parts.configs->state(); }

std::vector<SelectedListRow> BatchActions::selectedRows(const ConfigsState& state) const {
    std::vector<SelectedListRow> out;
    if (!context_->screen) return out;
    const ConnectScreenState& s = *context_->screen;
    const std::optional<Tab> tab = s.selectingTabValue();
    if (!tab) return out;
    // A set once: a large selection over a large list must not compare every pair.
    const QStringList& keyList = s.selection().keys();
    const QSet<QString> keys(keyList.begin(), keyList.end());
    if (*tab == Tab::imported) {
        for (const PingedConfig& r : state.importedConfigs) {
            if (keys.contains(ConfigSelection::keyFor(kImported, r.entry.uri))) out.push_back({kImported, r});
        }
    } else if (*tab == Tab::subs) {
        for (const ConfigGroup& g : state.groups) {
            for (const PingedConfig& r : g.configs) {
                if (keys.contains(ConfigSelection::keyFor(g.id, r.entry.uri))) out.push_back({g.id, r});
            }
        }
    }
    return out;
}

SelectionBarView BatchActions::bar(Tab tab, const ConfigsState& state) const {
    const ActionContext& c = *context_;
    const std::vector<SelectedListRow> rows = selectedRows(state);
    SelectionBarView v;
    v.count = int(rows.size());
    v.text = fmt(c.t("selectedCount"), v.count);
    for (const SelectedListRow& r : rows) v.pingBusy = v.pingBusy || r.row.pinging;
    const auto add = [&](const char* key, const char* icon, bool danger = false) {
        v.buttons.push_back({QString::fromLatin1(key), c.t(key), QString::fromLatin1(icon), danger});
    };
    add("clearSelection", "close");
    if (v.count == 1) add("manage", "more");
    add(v.pingBusy ? "cancelShort" : "ping", "ping");
    if (tab == Tab::imported) {
        add("moveToGroup", "folderMove");
        // The group of each link's first configuration, read once: a scan per selected row is
        // quadratic in a large list.
        QHash<QString, QString> groupOf;
        for (const CustomConfig& config : context_->parts.imported->state()->configs) {
            if (!groupOf.contains(config.uri)) groupOf.insert(config.uri, config.groupId);
        }
        bool grouped = false;
        for (const SelectedListRow& r : rows) {
            if (!groupOf.value(r.row.entry.uri).isEmpty()) {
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
    const std::vector<SelectedListRow> rows = selectedRows(lists());
    if (rows.empty()) return {};
    // The first configuration of each link, as a lookup over the store once.
    QHash<QString, QString> firstId;
    for (const CustomConfig& c : context_->parts.imported->state()->configs) {
        if (!firstId.contains(c.uri)) firstId.insert(c.uri, c.id);
    }
    QStringList ids;
    for (const SelectedListRow& r : rows) {
        const auto it = firstId.constFind(r.row.entry.uri);
        if (it != firstId.constEnd()) ids.append(*it);
    }
    return ids;
}

QCoro::Task<void> BatchActions::saveToConfigs() {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    QStringList links;
    for (const SelectedListRow& r : selectedRows(lists())) {
        if (!ConfigParser::isInfoUri(r.row.entry.uri)) links.append(r.row.entry.uri);
    }
    if (links.isEmpty()) co_return;
    auto picking = prompts_->pickImportGroup();
    const std::optional<QString> groupId = co_await picking;
    if (!groupId) co_return;
    std::shared_ptr<ImportedConfigsController> imported = c->parts.imported;
    auto importing = imported->importDetailed(links.join(QChar(u'\n')), *groupId);
    const std::optional<ImportOutcome> outcome = co_await importing;
    if (!outcome) co_return;
    std::shared_ptr<ConfigsController> configs = c->parts.configs;
    auto refreshing = configs->softRefresh();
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
    if (!r.activeUri || !links.contains(*r.activeUri)) return;
    context_->parts.tunnel.disconnect();
}

QCoro::Task<void> BatchActions::deleteSelected() {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    const QStringList ids = selectedImportedIds();
    if (ids.isEmpty()) co_return;
    const QString body =
        ids.size() == 1 ? c->t("deleteOneConfigBody") : fmt(c->t("deleteConfigsBody"), int(ids.size()));
    auto asking = prompts_->confirm(body, c->t("delete"), c->t("delete"));
    const bool yes = co_await asking;
    if (!yes || !c->mounted()) co_return;
    QStringList links;
    for (const SelectedListRow& r : selectedRows(lists())) links.append(r.row.entry.uri);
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
    auto moving = imported->moveManyToGroup(ids, QString());
    co_await moving;
    if (c->mounted()) c->screen->_exitSelection();
}

QCoro::Task<void> BatchActions::moveToGroup() {
    auto self = shared_from_this();
    auto moving = moveToGroupSheet(selectedImportedIds());
    co_await moving;
}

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
    if (ids.size() >= 2) {
        const QString label = group->isEmpty() ? c->t("ungrouped") : prompts_->importGroupLabelById(*group);
        c->toast(QStringLiteral("addedToGroup"), fmt(c->t("addedToGroup"), int(ids.size()), label));
    }
    c->screen->_exitSelection();
}

void BatchActions::ping() {
    std::vector<RowTarget> targets;
    for (const SelectedListRow& r : selectedRows(lists())) targets.push_back({r.groupId, r.row.entry.uri});
    if (targets.empty()) return;
    context_->parts.configs->pingTargets(std::move(targets));
}

QCoro::Task<void> BatchActions::runButton(QString key) {
    auto self = shared_from_this();
    if (!context_->mounted()) co_return;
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
