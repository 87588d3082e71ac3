/*
 * Builds the actions offered for a subscription group or an import group and runs the one that is
 * picked. A group is matched to its subscription by id, subActions turns the match into a list,
 * and openSubSheet or subActionsMenu shows that list, waits for an index and runs the entry there.
 * The longer flows are coroutines that hold this object and the shared context in their frames,
 * since the screen may go away during a wait. Changes go through the shared controllers, and
 * several flows end with a refresh.
 */
#include "features/vpn/connect/group_actions.h"

#include "core/l10n/text_format.h"
#include "design/shell/shell_text.h"
#include "features/configs/configs_controller.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/subscriptions_controller.h"
#include "features/vpn/connect/sort_sheet_model.h"

namespace harlix {

namespace {

// Marks a group id as a subscription's: the group "sub_42" belongs to the subscription with id
// "42".
const QString kSubPrefix = QStringLiteral("sub_");

}  // namespace

// Hands out a copy, so a caller may keep it across waits while the list changes. A group without
// the prefix, or one whose subscription is no longer listed, gives nothing.
std::optional<Subscription> GroupActions::subscriptionOf(const ConfigGroup& group) const {
    if (!group.id.startsWith(kSubPrefix)) return std::nullopt;
    const QString id = group.id.mid(kSubPrefix.size());
    for (const Subscription& s : *context_->parts.subscriptions->state()) {
        if (s.id == id) return s;
    }
    return std::nullopt;
}

std::optional<QString> GroupActions::subBrowserUrl(const ConfigGroup& group) const {
    if (context_->parts.onTv()) return std::nullopt;
    const std::optional<Subscription> sub = subscriptionOf(group);
    if (!sub) return std::nullopt;
    return sub->browserUrl();
}

bool GroupActions::openable(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("tg")) return true;
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// Strict parsing makes a malformed link invalid instead of repairing it, and openable then refuses
// it. Blanks around the link are cut first so that they do not count against it. A refused link is
// dropped without a message.
void GroupActions::openSubPage(const QString& url) const {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!openable(parsed)) return;
    context_->parts.openUrl(parsed);
}

// The place in this list is what the sheet and the menu answer with, so the order here is both
// what is shown and how the choice is looked up. A group without a subscription can still get
// "moveSub".
std::vector<RowAction> GroupActions::subActions(const ConfigGroup& group) {
    const ActionContext& c = *context_;
    std::vector<RowAction> out;
    // The callbacks hold this object weakly, so a list that outlives the screen does not keep it
    // alive.
    std::weak_ptr<GroupActions> weak = weak_from_this();
    using Body = std::function<QCoro::Task<void>(GroupActions&)>;
    const auto add = [&](const char* key, QString label, const char* icon, bool danger, Body body) {
        out.push_back({QString::fromLatin1(key), danger, QString::fromLatin1(icon), std::move(label),
                       [weak, body] { return runIfAlive(weak, body); }});
    };
    const std::optional<Subscription> sub = subscriptionOf(group);
    const bool tv = c.parts.onTv();
    if (sub) {
        // Each body captures its own copy of the subscription or link, so an action works on the
        // values from when the list was built, even if the store has changed since.
        add("renameSubscription", c.t("renameSubscription"), "rename", false,
            [s = *sub](GroupActions& self) { return self.renameSub(s); });
        add("editSubLink", c.t("editSubLink"), "link", false,
            [s = *sub](GroupActions& self) { return self.editSubLinkSheet(s); });
    }
    if (const std::optional<QString> url = subBrowserUrl(group)) {
        add("openSubPage", c.t("openSubPage"), "openInNew", false,
            [u = *url](GroupActions& self) { return self._open(u); });
    }
    if (!tv && sub && sub->supportUrl && !sub->supportUrl->isEmpty()) {
        add("subSupport", c.t("subSupport"), "support", false,
            [u = *sub->supportUrl](GroupActions& self) { return self._open(u); });
    }
    if (sub) {
        add("copySubLink", c.t("copySubLink"), "copy", false,
            [u = sub->url](GroupActions& self) { return self._copyLink(u); });
    }
    if (sub && !tv) {
        add("sendTvTitle", c.parts.tvText("sendTvTitle"), "tv", false,
            [u = sub->url](GroupActions& self) { return self._sendToTv(u); });
    }
    // Each comparison adds 0 or 1. One subscription group alone has nothing to be reordered
    // against, so the entry needs at least two.
    int subGroups = 0;
    for (const ConfigGroup& g : c.parts.configs->state()->groups) subGroups += g.kind == GroupKind::customSub;
    if (subGroups > 1) {
        add("moveSub", c.t("moveSub"), "swapVert", false,
            [](GroupActions& self) { return self.sortSubsSheet(); });
    }
    if (sub) {
        add("delete", c.t("delete"), "delete", true,
            [s = *sub](GroupActions& self) { return self.deleteSub(s); });
    }
    return out;
}

QCoro::Task<void> GroupActions::_open(QString url) {
    openSubPage(url);
    co_return;
}

QCoro::Task<void> GroupActions::_copyLink(QString link) {
    if (context_->parts.setClipboard(link)) context_->toastKey("copied");
    co_return;
}

QCoro::Task<void> GroupActions::_sendToTv(QString link) {
    context_->parts.sendToTv(link);
    co_return;
}

// The line joins whichever of the quota and the subtitle exist: one alone stands without a dot,
// and with neither the line is empty.
SubSheetView GroupActions::subSheet(const ConfigGroup& group) {
    SubSheetView v;
    v.title = group.name;
    v.actions = subActions(group);
    QStringList parts;
    if (group.remainingLabel && !group.remainingLabel->isEmpty())
        parts.append(ltrRun(latinDigits(*group.remainingLabel)));
    if (group.subtitle && !group.subtitle->isEmpty()) parts.append(latinDigits(*group.subtitle));
    v.meta = parts.join(QStringLiteral("  \u00B7  "));
    return v;
}

// The group comes by value because onSubPill drops the returned task, and the caller's list may be
// gone before the sheet is answered.
QCoro::Task<void> GroupActions::openSubSheet(ConfigGroup group) {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    SubSheetView v = subSheet(group);
    // A copy stays here because the dialog takes the other list by move; the answer is an index
    // into this same order.
    std::vector<RowAction> actions = v.actions;
    std::shared_ptr<ActionDialogs> dialogs = c->parts.dialogs;
    auto choosing = dialogs->actionSheet(v.title, v.meta, QString(), std::move(v.actions));
    const std::optional<int> chosen = co_await choosing;
    // With five actions only 0 to 4 pass. A dismissed sheet, or a screen that went away during the
    // wait, runs nothing.
    if (!chosen || *chosen < 0 || size_t(*chosen) >= actions.size() || !c->mounted()) co_return;
    auto running = actions[size_t(*chosen)].run();
    co_await running;
}

QCoro::Task<void> GroupActions::subActionsMenu(QPointF at, ConfigGroup group) {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    std::vector<RowAction> actions = subActions(group);
    if (actions.empty()) co_return;
    // One list goes to the menu and the other stays to look the answer up in, so both must keep
    // the same order.
    std::vector<RowAction> shown = actions;
    std::shared_ptr<ActionDialogs> dialogs = c->parts.dialogs;
    auto choosing = dialogs->pointerMenu(at, std::move(shown));
    const std::optional<int> chosen = co_await choosing;
    if (!chosen || *chosen < 0 || size_t(*chosen) >= actions.size() || !c->mounted()) co_return;
    auto running = actions[size_t(*chosen)].run();
    co_await running;
}

void GroupActions::onSubPill(int index, const std::vector<ConfigGroup>& groups) {
    if (!context_->mounted()) return;
    // The index counts the screen's pages, not `groups`, so it is turned into an id first. With
    // the pages free, sub_a, sub_b, index 2 finds sub_b wherever it stands in `groups`, and index
    // 0 does nothing.
    const QStringList ids = context_->screen->subPageIds();
    if (index < 0 || index >= ids.size() || ids[index] == QLatin1String("free")) return;
    for (const ConfigGroup& g : groups) {
        if (g.id == ids[index]) {
            openSubSheet(g);
            return;
        }
    }
}

// A cancelled prompt, an empty name or the name it already has ends here without asking the store.
// The refresh follows only a rename that reports success.
QCoro::Task<void> GroupActions::renameSub(Subscription sub) {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    auto naming = prompts_->promptGroupName(c->t("renameSubscription"), sub.name, c->t("name"));
    const std::optional<QString> name = co_await naming;
    if (!name || name->isEmpty() || *name == sub.name) co_return;
    std::shared_ptr<SubscriptionsController> subs = c->parts.subscriptions;
    auto renaming = subs->rename(sub.id, *name);
    if (!co_await renaming) co_return;
    c->softRefresh();
}

// The dialog accepts any text; blank and unchanged links are sorted out after it closes. `sub` is
// a copy from before the edit, so its url remains the link to go back to.
QCoro::Task<void> GroupActions::editSubLinkSheet(Subscription sub) {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    std::shared_ptr<ActionDialogs> dialogs = c->parts.dialogs;
    auto asking = dialogs->prompt(c->t("editSubLink"), sub.url, c->t("subscriptionLink"), true,
                                  [](const QString&) { return true; });
    const std::optional<QString> text = co_await asking;
    if (!text) co_return;
    const QString link = text->trimmed();
    if (link.isEmpty() || link == sub.url) co_return;
    std::shared_ptr<SubscriptionsController> subs = c->parts.subscriptions;
    auto updating = subs->updateUrl(sub.id, link);
    const SubResult<Subscription> result = co_await updating;
    // The restore is awaited, so the refresh below starts only once the old link has been put
    // back.
    if (!result.ok()) {
        // A link that does not answer must not replace one that did.
        auto restoring = subs->setUrl(sub.id, sub.url);
        co_await restoring;
        c->toastKey("subFetchFailed");
    }
    c->softRefresh();
}

// A screen that closed while the question was up counts as a no. The refresh waits for the removal
// to finish, so it does not start from a list still being changed.
QCoro::Task<void> GroupActions::deleteSub(Subscription sub) {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    auto asking = prompts_->confirm(c->t("deleteSubBody"), c->t("delete"), c->t("deleteSubTitle"));
    const bool yes = co_await asking;
    if (!yes || !c->mounted()) co_return;
    std::shared_ptr<SubscriptionsController> subs = c->parts.subscriptions;
    auto removing = subs->remove(sub.id);
    co_await removing;
    std::shared_ptr<ConfigsController> configs = c->parts.configs;
    auto refreshing = configs->softRefresh();
    co_await refreshing;
}

// The closures own the controller and not this object, so the model can outlast it. The state is
// read at each call, which gives the order of that moment. The ids are whole group ids, not the
// shortened ones subscriptionOf compares.
std::shared_ptr<SortSheetModel> GroupActions::subsSortModel() const {
    std::shared_ptr<ConfigsController> configs = context_->parts.configs;
    SortSheetModel::Source source{
        [configs] {
            std::vector<SortItem> items;
            for (const ConfigGroup& g : configs->state()->groups) {
                // Groups of other kinds are left out, so a reorder from this sheet names
                // subscription groups only.
                if (g.kind == GroupKind::customSub) items.push_back({g.id, g.name});
            }
            return items;
        },
        [configs](QStringList ids) { configs->reorderGroupsByIds(std::move(ids)); },
        configs,
    };
    return std::make_shared<SortSheetModel>(context_->t("sortSubs"), QStringLiteral("subscription"),
                                            std::move(source));
}

// The same arrangement over the import groups. A label is asked for with the group's place,
// counted from 0, and is made anew at each read.
std::shared_ptr<SortSheetModel> GroupActions::importGroupsSortModel() const {
    std::shared_ptr<ImportedConfigsController> imported = context_->parts.imported;
    std::shared_ptr<ActionPrompts> prompts = prompts_;
    SortSheetModel::Source source{
        [imported, prompts] {
            std::vector<SortItem> items;
            const std::vector<ImportGroup>& groups = imported->state()->groups;
            for (size_t i = 0; i < groups.size(); ++i)
                items.push_back({groups[i].id, prompts->importGroupLabel(groups[i], int(i))});
            return items;
        },
        [imported](QStringList ids) { imported->reorderGroupsByIds(std::move(ids)); },
        imported,
    };
    return std::make_shared<SortSheetModel>(context_->t("manage"), QStringLiteral("folder"),
                                            std::move(source));
}

QCoro::Task<void> GroupActions::sortSubsSheet() {
    auto self = shared_from_this();
    std::shared_ptr<ActionDialogs> dialogs = context_->parts.dialogs;
    auto showing = dialogs->sortSheet(subsSortModel());
    co_await showing;
}

// `label` is the text the questions show, while group.name is what the rename prompt starts from.
// Only "removeAll" refreshes the configs afterwards.
QCoro::Task<void> GroupActions::onImportedGroupAction(ImportGroup group, QString label, QString choice) {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    std::shared_ptr<ImportedConfigsController> imported = c->parts.imported;
    if (choice == QLatin1String("rename")) {
        auto naming = prompts_->promptGroupName(c->t("renameGroup"), group.name);
        const std::optional<QString> name = co_await naming;
        if (!name || name->isEmpty()) co_return;
        auto renaming = imported->renameGroup(group.id, *name);
        co_await renaming;
    } else if (choice == QLatin1String("remove")) {
        auto asking =
            prompts_->confirm(fmt(c->t("removeGroupBody"), label), c->t("removeGroup"), c->t("removeGroup"));
        if (!co_await asking) co_return;
        auto removing = imported->removeGroup(group.id);
        co_await removing;
    } else if (choice == QLatin1String("removeAll")) {
        // Counted before the question is put, so it tells the number at that moment: a group
        // labelled Work with 3 configs shows «Work» on the first line and the count of 3 below it.
        const int n = int(imported->state()->inGroup(group.id).size());
        const QString body =
            QStringLiteral("\u00AB") + label + QStringLiteral("\u00BB\n") + fmt(c->t("configCount"), n);
        auto asking = prompts_->confirm(body, c->t("delete"), c->t("removeGroupWithConfigs"));
        if (!co_await asking) co_return;
        auto removing = imported->removeGroupWithConfigs(group.id);
        co_await removing;
        std::shared_ptr<ConfigsController> configs = c->parts.configs;
        auto refreshing = configs->softRefresh();
        co_await refreshing;
    }
}

}  // namespace harlix
