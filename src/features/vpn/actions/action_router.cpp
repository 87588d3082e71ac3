/*
 * Passes the forms' requests on to the screen's actions and works out whether, where and with what
 * content the selection bar shows. Actions, screen and desktop list can arrive at different times,
 * so both setters and the screenChanged signal wire up what is present and run _syncBar again.
 * _syncBar takes the content from the actions and calls _syncPlace, which derives the portrait
 * position from the header's scroll state. Both compare with the values last published before they
 * emit.
 */
#include "features/vpn/actions/action_router.h"

#include "features/configs/imported_configs_controller.h"
#include "features/vpn/actions/screen_actions.h"
#include "features/vpn/connect/connect_screen_state.h"
#include "features/vpn/connect/portrait_header.h"
#include "features/vpn/connect/selection_bar_place.h"
#include "features/vpn/connect/sub_pager.h"

namespace harlix {

ActionRouter::ActionRouter(QObject* parent) : QObject(parent) {}

// Clears the flag that a menu coroutine shares and checks on waking, so one that outlives the
// router stops before it runs an action.
ActionRouter::~ActionRouter() {
    *alive_ = false;
    QObject::disconnect(barWire_);
    QObject::disconnect(screenWire_);
    QObject::disconnect(headerWire_);
}

// The old connections are cut first, so the previous actions no longer drive this bar. The calls
// at the end also run for null, which takes the bar down because its content is then an empty map.
void ActionRouter::setActions(ScreenActions* actions) {
    if (actions == actions_) return;
    QObject::disconnect(barWire_);
    QObject::disconnect(screenWire_);
    actions_ = actions;
    if (actions_) {
        barWire_ = connect(actions_, &ScreenActions::barChanged, this, &ActionRouter::_syncBar);
        // The screen comes later than the actions, and its tab changes apart from the bar.
        screenWire_ = connect(actions_, &ScreenActions::screenChanged, this, [this] {
            _wireScreen();
            _wireDesk();
            _syncBar();
        });
    }
    _wireScreen();
    _wireDesk();
    _syncBar();
    Q_EMIT wiringChanged();
}

void ActionRouter::setDesk(DesktopList* desk) {
    if (desk == desk_) return;
    desk_ = desk;
    _wireDesk();
    _syncBar();
    Q_EMIT wiringChanged();
}

// Called from both setters and on screenChanged, since the desk, the actions and their readiness
// can come in any order; the last to arrive makes the hand-over. It can happen more than once, as
// screenChanged also fires for a new sheet item.
void ActionRouter::_wireDesk() {
    if (!desk_ || !actions_ || !actions_->ready()) return;
    desk_->setActions(actions_->actions());
}

void ActionRouter::_wireScreen() {
    // This runs repeatedly for the same screen; the unique connection keeps _syncBar from being
    // called several times per change. Qt supports that flag for member functions, not for
    // lambdas.
    if (ConnectScreenState* s = actions_ ? actions_->screen() : nullptr)
        connect(s, &ConnectScreenState::changed, this, &ActionRouter::_syncBar, Qt::UniqueConnection);
}

// Gathers what the placing rules need from the screen, pager and header. Without a header or a
// selection the inputs keep their defaults.
SelectionBarInputs ActionRouter::_barInputs() const {
    SelectionBarInputs in;
    ConnectScreenState* s = actions_ ? actions_->screen() : nullptr;
    PortraitHeader* h = s ? s->header() : nullptr;
    if (!h || !s->selectingTabValue()) return in;
    const ConnectScreenState::Tab selecting = *s->selectingTabValue();
    QString pageId;
    // Without a pager, or with an index outside the page ids, pageId stays empty and does not
    // count as the imported page.
    if (const SubPager* p = s->pager(); p && p->index() >= 0 && p->index() < s->subPageIds().size())
        pageId = s->subPageIds().at(p->index());
    const bool onImported = pageId == QLatin1String("imported");
    const bool onSubs = s->currentTab() == ConnectScreenState::Tab::subs;
    in.selecting = true;
    // The imported page shows the imported tab's rows under the subscriptions' section.
    in.belongsHere = selecting == s->currentTab() ||
                     (selecting == ConnectScreenState::Tab::imported && onSubs && onImported);
    // With a selection in the imported tab and the subscriptions tab shown, page "imported" gives
    // belongsHere true and subPage false; any other page there gives belongsHere false and subPage
    // true.
    in.subPage = onSubs && !onImported;
    in.inlineFlag = s->barInline();
    if (const std::optional<PageScroll> page = h->page(h->activeKey()); page && page->attached)
        in.offset = page->offset;
    in.distance = h->layers().distance;
    return in;
}

// The portrait bar's place follows the list's scroll, apart from its content.
void ActionRouter::_syncPlace() {
    ConnectScreenState* s = actions_ ? actions_->screen() : nullptr;
    // With a desktop list there is no portrait header to follow: the place stays at its default
    // and the toolbar key empty.
    PortraitHeader* h = s && !desk_ ? s->header() : nullptr;
    if (h && !headerWire_)
        headerWire_ = connect(h, &PortraitHeader::layersChanged, this, &ActionRouter::_syncPlace);
    const SelectionBarPlace place = h ? SelectionBarRules::place(_barInputs()) : SelectionBarPlace{};
    if (place.backInline) s->setBarInline(true);
    // The header recomputes its layers on every call, and they call here again.
    const bool stickyChanged = h && place.sticky != stickyWanted_;
    if (stickyChanged) {
        // Stored before setBar, so a nested call that arrives at the same place finds no change
        // and the recursion ends.
        stickyWanted_ = place.sticky;
        h->setBar(place.sticky);
    }
    const QString key = place.inToolbar && h ? h->activeKey() : QString();
    // The sticky flag shares placeChanged with the key, so its change must be announced even when
    // the key is the same.
    if (key == toolbarKey_ && !stickyChanged) return;
    toolbarKey_ = key;
    Q_EMIT placeChanged();
}

void ActionRouter::_syncBar() {
    const QVariantMap bar = actions_ ? actions_->bar() : QVariantMap();
    ConnectScreenState* s = actions_ ? actions_->screen() : nullptr;
    // Only in the tab the selection is in: elsewhere the bar would act on rows out of sight.
    bool here = false;
    if (s && !bar.isEmpty()) {
        // The desktop list decides for itself. With a header, _barInputs decides and also accepts
        // the imported page under the subscriptions; without one, the selecting tab must be the
        // current tab.
        if (desk_)
            here = desk_->selectionBar();
        else if (s->header())
            here = _barInputs().belongsHere;
        else
            here = s->selectingTabValue() && *s->selectingTabValue() == s->currentTab();
    }
    // Comes before the early return below, because the place can change while the content stays
    // the same.
    _syncPlace();
    const QString text = here ? bar.value(QStringLiteral("text")).toString() : QString();
    const QVariantList buttons = here ? bar.value(QStringLiteral("buttons")).toList() : QVariantList();
    if (here == barShown_ && text == barText_ && buttons == barButtons_) return;
    barShown_ = here;
    barText_ = text;
    barButtons_ = buttons;
    Q_EMIT barChanged();
}

void ActionRouter::rowSheet(const QString& groupId, const QString& uri, bool free, bool imported) {
    if (actions_) actions_->openRowSheet(groupId, uri, free, imported);
}

void ActionRouter::rowMenu(QPointF at, const QString& groupId, const QString& uri, bool free, bool imported) {
    if (!actions_) return;
    // A negative coordinate stands for no pointer position: (-1, -1) opens the sheet, (0, 0) a
    // menu at the window's corner.
    if (at.x() < 0 || at.y() < 0)
        actions_->openRowSheet(groupId, uri, free, imported);
    else
        actions_->openRowMenu(at, groupId, uri, free, imported);
}

void ActionRouter::ping(const QString& groupId, const QString& uri) {
    if (!actions_ || !actions_->ready()) return;
    actions_->actions().rows->pingWithToast(groupId, uri);
}

void ActionRouter::subPill(int index) {
    if (actions_) actions_->subPill(index);
}

void ActionRouter::headerMenu(QPointF at, const QString& groupId) {
    if (!actions_ || !actions_->ready()) return;
    const ActionContextPtr& c = actions_->actions().context;
    // Import groups are tried first; an id not found among them is passed on as a subscription's.
    for (const ImportGroup& g : c->parts.imported->state()->groups) {
        if (g.id != groupId) continue;
        // Started without being awaited: a QCoro task runs at once and goes on after its handle is
        // dropped. It takes the id by value, as the caller's reference may be gone when it
        // resumes.
        _importGroupMenu(at, groupId);
        return;
    }
    if (at.x() < 0 || at.y() < 0)
        actions_->openSubSheet(groupId);
    else
        actions_->openSubMenu(at, groupId);
}

std::vector<RowAction> ActionRouter::importGroupMenu(const ImportGroup& group, int index) const {
    if (!actions_ || !actions_->ready()) return {};
    const ConnectActions acts = actions_->actions();
    const QString label = acts.prompts->importGroupLabel(group, index);
    std::vector<RowAction> out;
    struct Entry {
        const char* key;
        const char* choice;
        bool danger;
    };
    // The first field is both the entry's key and its text key, the second the choice passed to
    // the group actions: "removeGroupWithConfigs" runs "removeAll" and is the one entry marked as
    // danger.
    for (const Entry& e : {Entry{"renameGroup", "rename", false}, Entry{"removeGroup", "remove", false},
                           Entry{"removeGroupWithConfigs", "removeAll", true}}) {
        RowAction a;
        a.key = QString::fromLatin1(e.key);
        a.label = acts.context->t(e.key);
        a.danger = e.danger;
        const QString choice = QString::fromLatin1(e.choice);
        std::shared_ptr<GroupActions> groups = acts.groups;
        // Captured by value, since the entry runs after the user has chosen, when the group list
        // may have been replaced.
        a.run = [groups, group, label, choice] {
            return groups->onImportedGroupAction(group, label, choice);
        };
        out.push_back(std::move(a));
    }
    return out;
}

QCoro::Task<void> ActionRouter::_importGroupMenu(QPointF at, QString groupId) {
    if (!actions_ || !actions_->ready()) co_return;
    // A copy in the coroutine's frame, so the actions remain usable after the wait without
    // touching the router.
    const ConnectActions acts = actions_->actions();
    const std::vector<ImportGroup>& groups = acts.context->parts.imported->state()->groups;
    std::vector<RowAction> list;
    QString title;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].id != groupId) continue;
        list = importGroupMenu(groups[i], int(i));
        title = acts.prompts->importGroupLabel(groups[i], int(i));
    }
    if (list.empty()) co_return;
    const std::shared_ptr<bool> alive = alive_;
    std::shared_ptr<ActionDialogs> dialogs = acts.context->parts.dialogs;
    const bool sheet = at.x() < 0 || at.y() < 0;
    auto choosing =
        sheet ? dialogs->actionSheet(title, QString(), QString(), list) : dialogs->pointerMenu(at, list);
    const std::optional<int> chosen = co_await choosing;
    // The flag is tested first on waking. The index is then checked against the same list the
    // dialog was given, and the screen must still be mounted before the action runs.
    if (!*alive || !chosen || *chosen < 0 || size_t(*chosen) >= list.size() || !acts.context->mounted())
        co_return;
    auto running = list[size_t(*chosen)].run();
    co_await running;
}

void ActionRouter::barButton(const QString& key) {
    if (actions_) actions_->barButton(key);
}

}  // namespace harlix
