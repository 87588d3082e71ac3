/*
 * Builds the list of actions offered for a single configuration row and runs the one the user
 * picks, including edits to its link. The list opens either as a sheet or as a pointer menu; a
 * chosen index leads to a stored closure, which reaches this object through a weak pointer and
 * starts one of the coroutines below. Link edits are written to the imported or subscription store
 * first, then the screen's selection and a running tunnel are moved to the new link. The object
 * has to be owned by a shared_ptr, because coroutines that wait hold a reference to themselves
 * meanwhile.
 */
#include "features/vpn/connect/row_actions.h"

#include "core/l10n/error_text.h"
#include "features/configs/configs_controller.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/subscriptions_controller.h"
#include "features/connect/connect_gate.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/connection_keys.h"

namespace harlix {

namespace {

const QString kSubPrefix = QStringLiteral("sub_");

}  // namespace

// Links are compared by connKey rather than by text, so two spellings that give the same key count
// as the same server. It decides both the label in the list and, asked again, what a tap does.
bool RowActions::isLive(const QString& link) const {
    const VpnRuntime r = context_->parts.runtime();
    return r.status == VpnState::connected && r.activeUri && connKey(*r.activeUri) == connKey(link);
}

QString RowActions::hint(const PingedConfig& row) const {
    return ConfigParser::isInfoUri(row.entry.uri) ? context_->t("infoRowHint") : QString();
}

// Order here is display order, and the index the dialogs return points into it. Outside selection
// mode, an ordinary row in group "sub_7" gets connect, ping, selectSeveral, copyUri, showQr and
// editConfig; a free row gets just connect and ping. An information row loses connect and ping, so
// a free information row yields an empty list.
std::vector<RowAction> RowActions::list(const PingedConfig& row, const RowPlace& place) {
    const ActionContext& c = *context_;
    std::vector<RowAction> out;
    std::weak_ptr<RowActions> weak = weak_from_this();
    const QString link = row.entry.uri;
    using Body = std::function<QCoro::Task<void>(RowActions&)>;
    // The closure holds a weak pointer, so an open sheet or menu doesn't keep this object alive.
    // Bodies capture their row, place and link by value because they run after this call has
    // returned.
    const auto add = [&](const char* key, const char* icon, bool danger, Body body) {
        out.push_back({QString::fromLatin1(key), danger, QString::fromLatin1(icon), c.t(key),
                       [weak, body] { return runIfAlive(weak, body); }});
    };
    const bool info = ConfigParser::isInfoUri(link);
    const bool selecting = c.screen && c.screen->selectingTabValue().has_value();
    if (!info) {
        const bool live = isLive(link);
        // Liveness picks just the label and icon here; both variants run the same body, which
        // decides anew.
        add(live ? "disconnect" : "connect", live ? "linkOff" : "bolt", false,
            [row, free = place.free](RowActions& self) { return self._connectOrDisconnect(row, free); });
        add("ping", "refresh", false,
            [place, link](RowActions& self) { return self.pingWithToast(place.groupId, link); });
    }
    if (!place.free && !selecting) {
        add("selectSeveral", "checklist", false,
            [place, link](RowActions& self) { return self._selectSeveral(place, link); });
    }
    if (!place.free) {
        add("copyUri", "copy", false, [link](RowActions& self) { return self._copy(link); });
        add("showQr", "qr", false,
            [link, remark = row.entry.remark](RowActions& self) { return self._showQr(link, remark); });
    }
    // Both edit entries share the key "editConfig" but go to different stores: this one needs the
    // subscription id held in the group id, the imported one finds its entry by link.
    if (!place.imported && !place.free && place.groupId.startsWith(kSubPrefix)) {
        add("editConfig", "edit", false,
            [place, row](RowActions& self) { return self.editSubLink(place.groupId, row); });
    }
    if (place.imported) {
        add("editConfig", "edit", false, [link](RowActions& self) { return self._editByLink(link); });
        add("moveToGroup", "folderMove", false, [link](RowActions& self) { return self._moveByLink(link); });
        add("delete", "delete", true, [link](RowActions& self) { return self._deleteOne(link); });
    }
    return out;
}

// Parameters are taken by value and self is held locally, since references or a bare this could
// dangle once the coroutine is suspended.
QCoro::Task<void> RowActions::_connectOrDisconnect(PingedConfig row, bool free) {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    // Asked again: the tunnel may have changed while the sheet was open.
    if (isLive(row.entry.uri)) {
        std::shared_ptr<ConnectGate> gate = c->parts.gate;
        auto stopping = gate->disconnectWithAds();
        co_await stopping;
        co_return;
    }
    c->screen->_activateRow(row, free);
}

// Nothing is awaited here; it is a coroutine so that it fits the same body type as the actions
// that do wait.
QCoro::Task<void> RowActions::_selectSeveral(RowPlace place, QString link) {
    context_->screen->_beginSelection(
        place.imported ? ConnectScreenState::Tab::imported : ConnectScreenState::Tab::subs, place.groupId,
        link);
    co_return;
}

QCoro::Task<void> RowActions::_showQr(QString link, QString remark) {
    context_->parts.dialogs->showQr(link, remark);
    co_return;
}

QCoro::Task<void> RowActions::_editByLink(QString link) {
    auto self = shared_from_this();
    // The entry is looked up when the action runs, not when the list was built, so one removed in
    // between simply ends the action.
    std::optional<CustomConfig> config = batch_->importedByUri(link);
    if (!config) co_return;
    auto editing = editImported(std::move(*config));
    co_await editing;
}

QCoro::Task<void> RowActions::_moveByLink(QString link) {
    auto self = shared_from_this();
    std::optional<CustomConfig> config = batch_->importedByUri(link);
    if (!config) co_return;
    std::shared_ptr<BatchActions> batch = batch_;
    auto moving = batch->moveToGroupSheet({config->id});
    co_await moving;
}

QCoro::Task<void> RowActions::openSheet(PingedConfig row, RowPlace place) {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    std::vector<RowAction> actions = list(row, place);
    // The dialog consumes its own copy; the original list stays in this coroutine to resolve the
    // chosen index and to keep the picked closure alive while its task runs.
    std::vector<RowAction> shown = actions;
    std::shared_ptr<ActionDialogs> dialogs = c->parts.dialogs;
    auto choosing = dialogs->actionSheet(row.entry.remark, QString(), hint(row), std::move(shown));
    const std::optional<int> chosen = co_await choosing;
    // No choice, an index outside the list, or a screen gone while the sheet was open all end here
    // without running anything.
    if (!chosen || *chosen < 0 || size_t(*chosen) >= actions.size() || !c->mounted()) co_return;
    auto running = actions[size_t(*chosen)].run();
    co_await running;
}

QCoro::Task<void> RowActions::openMenu(QPointF at, PingedConfig row, RowPlace place) {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    std::vector<RowAction> actions = list(row, place);
    // Unlike the sheet, which still opens to show its hint, a menu with no actions isn't opened at
    // all.
    if (actions.empty()) co_return;
    std::vector<RowAction> shown = actions;
    std::shared_ptr<ActionDialogs> dialogs = c->parts.dialogs;
    auto choosing = dialogs->pointerMenu(at, std::move(shown));
    const std::optional<int> chosen = co_await choosing;
    if (!chosen || *chosen < 0 || size_t(*chosen) >= actions.size() || !c->mounted()) co_return;
    auto running = actions[size_t(*chosen)].run();
    co_await running;
}

QCoro::Task<void> RowActions::_copy(QString text) {
    if (context_->parts.setClipboard(text)) context_->toastKey("copied");
    co_return;
}

QCoro::Task<void> RowActions::_deleteOne(QString link) {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    const std::optional<CustomConfig> config = batch_->importedByUri(link);
    if (!config) co_return;
    // Called while the entry is still in the store, ahead of its removal.
    batch_->stopIfDeleted({link});
    std::shared_ptr<ImportedConfigsController> imported = c->parts.imported;
    auto removing = imported->remove(config->id);
    co_await removing;
    c->softRefresh();
}

QCoro::Task<void> RowActions::pingWithToast(QString groupId, QString link) {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    std::shared_ptr<ConfigsController> configs = c->parts.configs;
    auto pinging = configs->pingOne(groupId, link);
    const std::optional<QString> error = co_await pinging;
    if (!c->mounted()) co_return;
    // No value means the ping succeeded; an empty string is still a failure, shown under the
    // general "pingFailed" key.
    if (!error) {
        if (ConfigParser::isDnsUri(link)) c->toastKey("dnsPingNote", 3000, QStringLiteral("dns"));
        co_return;
    }
    c->toast(error->isEmpty() ? QStringLiteral("pingFailed") : *error,
             resolvePingError(c->parts.strings(), *error), 3000, QStringLiteral("error"));
}

QCoro::Task<void> RowActions::editImported(CustomConfig config) {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    std::weak_ptr<RowActions> weak = weak_from_this();
    // The save runs on after the editor closed; the edit ends with it.
    auto saving = std::make_shared<std::optional<QCoro::Task<void>>>();
    std::shared_ptr<ActionDialogs> dialogs = c->parts.dialogs;
    auto editing = dialogs->editor(c->t("editConfig"), config.uri, config.remark,
                                   [weak, config, saving](QString link, QString name) {
                                       auto me = weak.lock();
                                       if (!me || !me->context_->mounted()) return true;
                                       // A duplicate returns false before any save is started, so
                                       // a later answer can still fill the holder.
                                       if (me->_duplicates(config, link.trimmed())) {
                                           me->context_->toastKey("alreadyAdded");
                                           return false;
                                       }
                                       saving->emplace(me->_saveImported(config, link.trimmed(), name));
                                       return true;
                                   });
    co_await editing;
    if (*saving) co_await std::move(**saving);
}

bool RowActions::_duplicates(const CustomConfig& config, const QString& link) const {
    // The store would drop the edited entry instead, with its name and group.
    if (link.isEmpty() || link == config.uri) return false;
    const QString key = connKey(link);
    for (const CustomConfig& other : context_->parts.imported->state()->configs) {
        // The entry's own id is skipped, so respelling its link with an unchanged key isn't
        // reported as a duplicate of itself.
        if (other.id != config.id && connKey(other.uri) == key) return true;
    }
    return false;
}

QCoro::Task<void> RowActions::_saveImported(CustomConfig config, QString link, QString name) {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    std::shared_ptr<ImportedConfigsController> imported = c->parts.imported;
    QString stored = name.trimmed();
    // A blank name keeps the old one: "  " trims to empty, becomes config.remark, and the rename
    // below is skipped.
    if (stored.isEmpty()) stored = config.remark;
    if (stored != config.remark) {
        auto renaming = imported->rename(config.id, stored);
        // The name is stored before the link; a refused rename ends the save with the link
        // untouched and no refresh.
        if (!co_await renaming) co_return;
    }
    if (!link.isEmpty() && link != config.uri) {
        auto updating = imported->updateUri(config.id, link);
        if (!co_await updating) co_return;
        auto following = retargetAfterEdit(link, config.uri, stored);
        co_await following;
    }
    c->softRefresh();
}

QCoro::Task<void> RowActions::editSubLink(QString groupId, PingedConfig row) {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    if (!groupId.startsWith(kSubPrefix)) co_return;
    // "sub_42" becomes "42", the id the subscriptions are searched by.
    const QString subId = groupId.mid(kSubPrefix.size());
    std::optional<int> index;
    for (const Subscription& s : *c->parts.subscriptions->state()) {
        if (s.id != subId) continue;
        // Takes the first position holding this link. It is found before the editor opens, so the
        // old link is later handed to the store along with it.
        const qsizetype at = s.configUris.indexOf(row.entry.uri);
        if (at >= 0) index = int(at);
        break;
    }
    if (!index) co_return;
    std::weak_ptr<RowActions> weak = weak_from_this();
    std::shared_ptr<ActionDialogs> dialogs = c->parts.dialogs;
    const QString oldLink = row.entry.uri;
    const int at = *index;
    auto saving = std::make_shared<std::optional<QCoro::Task<void>>>();
    auto editing =
        dialogs->editor(c->t("editConfig"), oldLink, row.entry.remark,
                        [weak, subId, at, oldLink, saving](QString link, QString name) {
                            if (auto me = weak.lock(); me && me->context_->mounted())
                                saving->emplace(me->_saveSubLink(subId, at, oldLink, link.trimmed(), name));
                            return true;
                        });
    co_await editing;
    if (*saving) co_await std::move(**saving);
}

QCoro::Task<void> RowActions::_saveSubLink(QString subId, int index, QString oldLink, QString link,
                                           QString name) {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    // A changed name alone stores nothing and goes straight to the refresh.
    if (!link.isEmpty() && link != oldLink) {
        std::shared_ptr<SubscriptionsController> subs = c->parts.subscriptions;
        auto updating = subs->updateConfigUri(subId, index, link, oldLink);
        if (!co_await updating) co_return;
        // A subscription link carries its own name; the editor's only labels the tunnel.
        QString remark = name.trimmed();
        if (remark.isEmpty()) remark = ConfigEntry::remarkFromUri(link);
        auto following = retargetAfterEdit(link, oldLink, remark);
        co_await following;
    }
    c->softRefresh();
}

QCoro::Task<void> RowActions::retargetAfterEdit(QString newLink, QString oldLink, QString remark) {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    const QString oldKey = connKey(oldLink);
    // Both keys are compared up front: equal keys mean the edit left the server the same, which
    // later selects relabelling over switching.
    const bool same = oldKey == connKey(newLink);
    // Comes before the tunnel checks, so the selection follows the edit even when no tunnel is up.
    if (c->mounted()) c->screen->_followEdit(oldLink, newLink);
    const VpnRuntime r = c->parts.runtime();
    // Wider than isLive: a tunnel still connecting or reconnecting on the old link must follow the
    // edit too.
    const bool up = r.status == VpnState::connected || r.status == VpnState::connecting || r.reconnecting;
    // A tunnel running on some other row's server is left alone.
    if (!up || !r.activeUri || connKey(*r.activeUri) != oldKey) co_return;
    if (same) {
        c->parts.tunnel.relabelActive(remark, newLink);
        co_return;
    }
    auto switching = c->parts.tunnel.switchTo(ConfigEntry{remark, newLink}, r.activeSessionId);
    co_await switching;
}

}  // namespace harlix
