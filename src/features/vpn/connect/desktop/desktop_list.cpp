/*
 * Feeds the desktop server list from the connect screen and sends what the user does there back to
 * the screen, the config controllers or the row and group actions. A screen rebuild runs
 * _onRebuilt, which invalidates list_; the list then asks for its data through the inputs hook,
 * answered by _inputs. While a scroll or a pressed pointer holds the list, row and section order
 * is kept as it was, and held_ remembers that a newer order waits. The end of a scroll queues
 * _releaseIfIdle, which has releasePacer_ replan. Coroutines that touch the object after a wait
 * first check their own copy of alive_.
 */
#include "features/vpn/connect/desktop/desktop_list.h"

#include "core/l10n/strings.h"
#include "core/providers/provider_container.h"
#include "features/configs/configs_controller.h"
#include "features/configs/configs_controller_provider.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/imported_configs_provider.h"
#include "features/configs/subscription_providers.h"
#include "features/vpn/blocks/resort_pacer.h"
#include "features/vpn/connect/action_prompts.h"
#include "features/vpn/connect/connect_screen_state.h"
#include "features/vpn/connect/group_actions.h"
#include "features/vpn/connect/protocol_sections.h"
#include "features/vpn/connect/row_actions.h"
#include "vpn_core/parse/connection_keys.h"

#include <QLoggingCategory>
#include <QQuickItem>

#include <algorithm>

namespace harlix {

namespace {

Q_LOGGING_CATEGORY(lcDesktopList, "harlix.connect.desktop")

DesktopIntakePlug intakePlug;

// The toast's usual stay. A stay of 0 takes it away as soon as it has come in, too soon to read.
constexpr int kToastMs = 1700;

using Tab = ConnectScreenState::Tab;

// Anything but free and imported lands on subs, so a screen tab without a desktop list of its own
// still shows one. The mapping back in screenTabOf cannot recover such a tab: it gives Tab::subs.
DesktopTab desktopTabOf(Tab tab) {
    switch (tab) {
        case Tab::free:
            return DesktopTab::free;
        case Tab::imported:
            return DesktopTab::imported;
        default:
            return DesktopTab::subs;
    }
}

Tab screenTabOf(DesktopTab tab) {
    switch (tab) {
        case DesktopTab::free:
            return Tab::free;
        case DesktopTab::imported:
            return Tab::imported;
        case DesktopTab::subs:
            break;
    }
    return Tab::subs;
}

// Where a row's section key places it among the lists.
RowPlace placeOf(const DesktopBlock& b) { return RowPlace{b.section, b.free, b.imported}; }

// Both parameters are taken by value because the coroutine frame must own them while the dialog is
// open; references could dangle once the caller has returned. The mounted check comes after the
// wait, since the screen may have gone while the question was showing.
QCoro::Task<void> runConfirmed(ConnectActions actions, RowAction action) {
    const ActionContextPtr c = actions.context;
    auto asking = actions.prompts->confirm(c->t("deleteOneConfigBody"), c->t("delete"), c->t("delete"));
    const bool yes = co_await asking;
    if (!yes || !c->mounted()) co_return;
    // The callable stays in this frame until the task ends. That matters when run is itself a
    // lambda coroutine, which reads its captures from the closure object and not from its own
    // frame.
    auto running = action.run();
    co_await running;
}

}  // namespace

// One plug serves every DesktopList in the process. Until a reader is set here, the matching drop
// or paste ends without doing anything.
void plugDesktopIntake(DesktopIntakePlug plug) { intakePlug = plug; }

DesktopList::DesktopList(QObject* parent)
    : QObject(parent),
      list_(DesktopListState::Hooks{
          .inputs = [this](DesktopTab tab) { return _inputs(tab); },
          .tap = [this](const DesktopBlock& b) { _tap(b); },
          .activate = [this](const DesktopBlock& b) { _activate(b); },
          .ctrlTap = [this](const DesktopBlock& b) { _ctrlTap(b); },
          .remove = [this](const DesktopBlock& b) { _confirmDelete(b); },
          .heldBack = [this] { _holdBack(); },
      }) {
    sinceStart_.start();
    connect(&list_, &DesktopListState::sortByPingChanged, this, &DesktopList::viewChanged);
    // The view is looked up through a lambda because no screen is set yet at construction, and
    // setScreen may change it later.
    releasePacer_ =
        std::make_unique<ResortPacer>([this]() -> QQuickItem* { return screen_ ? screen_->view() : nullptr; },
                                      [this] { _replanReleased(); });
}

// Suspended coroutines share ownership of the flag, so it outlives the object and tells them not
// to touch members. The wire is cut by hand because QObject's own destructor would cut it only
// after this class's members are gone.
DesktopList::~DesktopList() {
    *alive_ = false;
    QObject::disconnect(rebuiltWire_);
}

// The old wire goes before the new screen is stored, so only one screen at a time can drive
// _onRebuilt. The direct call at the end fills the list at once instead of waiting for the new
// screen's next rebuild.
void DesktopList::setScreen(ConnectScreenState* screen) {
    if (screen == screen_) return;
    QObject::disconnect(rebuiltWire_);
    screen_ = screen;
    if (screen_) {
        rebuiltWire_ = connect(screen_, &ConnectScreenState::rebuilt, this, &DesktopList::_onRebuilt);
        _onRebuilt();
    }
    Q_EMIT screenChanged();
}

void DesktopList::setPointer(bool pointer) {
    if (pointer == pointer_) return;
    pointer_ = pointer;
    list_.setPointer(pointer);
    Q_EMIT viewChanged();
}

// Sends viewChanged once per change of input. Going between two inputs that are both not pointer,
// pointer_ is already false and matches, so the signal is sent here and setPointer returns early;
// going to pointer, the test fails and setPointer sends it.
void DesktopList::setChrome(const ShellChrome& chrome) {
    if (chrome.input() == chrome_.input()) return;
    chrome_ = chrome;
    // setPointer tells the view only when the flag changes; the inset may change alone.
    if (pointer_ == (chrome.input() == ShellInput::pointer)) Q_EMIT viewChanged();
    setPointer(chrome.input() == ShellInput::pointer);
}

// Returns a reference even without a screen, hence the static empty state. Callers can loop over
// groups and rows without a null check, but must not keep the reference beyond the screen.
const ConfigsState& DesktopList::_configs() const {
    static const ConfigsState kNone;
    return screen_ ? screen_->configsState() : kNone;
}

ProviderContainer* DesktopList::_container() const { return screen_ ? screen_->parts().container : nullptr; }

// Takes over the screen's new state. The old tab and index are read first, because show() and the
// assignment to tabIndex_ overwrite them and the comparison at the end needs both.
void DesktopList::_onRebuilt() {
    if (!screen_) return;
    if (ProviderContainer* c = _container()) imported_ = *c->get(importedConfigsProvider)->state();
    const DesktopTab before = list_.shownTab();
    const int indexBefore = tabIndex_;
    const DesktopTab now = desktopTabOf(screen_->currentTab());
    // Another tab's list is shown: the one that moved reports to nobody now.
    if (now != before && scrolling_) {
        scrolling_ = false;
        screen_->scrollEnded();
    }
    list_.invalidate();
    list_.show(now);
    // Counts rows over all groups, so a config present in two groups counts twice. The total is
    // the size sectionLinks_ is pruned against.
    qsizetype listed = 0;
    for (const ConfigGroup& g : _configs().groups) listed += qsizetype(g.configs.size());
    sectionLinks_.prune(listed);
    tabIndex_ = tabIndex();
    const QStringList labels = tabLabels();
    const QString language =
        screen_->parts().strings ? screen_->parts().strings().locale().name() : QString();
    // The language is compared apart from the labels, since two languages can share the same tab
    // labels while other texts differ. The first rebuild with a named locale also counts as a
    // change if language_ was still empty.
    const bool relanguaged = language != language_;
    if (relanguaged) {
        language_ = language;
        ++textsRevision_;
    }
    const bool relabelled = labels != tabLabels_ || relanguaged;
    tabLabels_ = labels;
    if (now != before || tabIndex_ != indexBefore || relabelled) Q_EMIT tabChanged();
    Q_EMIT viewChanged();
}

// Builds the snapshot for one plan; the tab makes no difference to it. The configs and imported
// pointers are borrowed from the screen and from this object, so the result must not be kept past
// the state it points to. Without a screen only those two are set, and the callbacks stay empty.
DesktopListInputs DesktopList::_inputs(DesktopTab tab) {
    Q_UNUSED(tab);
    DesktopListInputs in;
    in.configs = &_configs();
    in.imported = &imported_;
    if (!screen_) return in;
    const ConnectScreenState& s = *screen_;
    in.selectedKey = s.selectedKey();
    in.collapsed = s.collapsedSections();
    in.groupByProtocol = s.groupByProtocol();
    in.showSubPage = true;
    if (const auto& selecting = s.selectingTabValue()) in.selectionTab = desktopTabOf(*selecting);
    for (const QString& k : s.selection().keys()) {
        // A selection key is two parts joined by a zero character. With "g1", the zero and "abc",
        // cut is 2, left gives "g1" and mid(3) gives "abc". A key without the zero is skipped.
        const qsizetype cut = k.indexOf(QChar(0));
        if (cut >= 0) in.ticked.insert({k.left(cut), k.mid(cut + 1)});
    }
    const VpnRuntime& rt = s.runtimeDrawn();
    // A running link is marked by its key. The automatic pick is used only when the runtime names
    // no active link, so at most one of the two is set, and neither is when not connected.
    if (rt.status == VpnState::connected) {
        if (rt.activeUri)
            in.connectedKey = connKey(*rt.activeUri);
        else if (s.autoPick())
            in.autoPickLink = s.autoPick()->uri;
    }
    if (ProviderContainer* c = _container()) in.fetchStates = c->get(subFetchStatusProvider);
    const QLocale locale = s.parts().strings ? s.parts().strings().locale() : QLocale(QLocale::English);
    in.language = locale.name();
    // One text table is built per snapshot and shared by the copies of the callback, where t()
    // builds a new one for each call.
    const auto texts = std::make_shared<const TvStrings>(locale);
    in.text = [texts](const QString& key) { return texts->tvT(key); };
    const QString other = texts->tvT(QStringLiteral("protoOther"));
    // Each plan of the shown tab says afresh whether it keeps an old order.
    held_ = false;
    // Read once and captured, so every group in this plan is held or released alike.
    const bool holding = this->holding();
    in.holding = holding;
    in.sections = [this, other, holding](const QString& groupId, const std::vector<PingedConfig>& rows) {
        // The store re-sorts a group as latencies come in: the rows hold as the sections do.
        OrderMemory& memory = sectionOrder_[groupId];
        // Rows are put in their kept order first, and the sections are then formed from those
        // rows. If either step kept an old order, _holdBack notes that a newer one is waiting.
        HeldRows kept = heldOrder(memory, rows, holding);
        StableSections shown =
            stableProtocolSections(memory, std::move(kept.rows), holding, other, &sectionLinks_);
        if (kept.held || shown.held) _holdBack();
        // Only an empty search updates bareOrder_. It therefore keeps the order of the list as it
        // stood without a search, for sectionsAsBare to put back.
        if (desktopQuery(list_.searchText()).isEmpty())
            bareOrder_[groupId] = {memory.rowOrder, memory.sectionOrder};
        return std::move(shown.sections);
    };
    in.sectionsAsBare = [this](const QString& groupId) {
        // What asking again with the same rows would leave, nobody holding and nothing measuring;
        // the addresses counted are worked out again when next needed.
        const auto bare = bareOrder_.find(groupId);
        if (bare == bareOrder_.end()) return;
        OrderMemory& memory = sectionOrder_[groupId];
        // Must run before the assignment below, after which the two orders would always be equal.
        // The addresses are kept when the row order has not changed, which saves working them out
        // again.
        if (memory.rowOrder != bare->second.first) memory.rowAddresses.reset();
        memory.rowOrder = bare->second.first;
        memory.sectionOrder = bare->second.second;
    };
    // While connected every row is asked; a link's key is parsed once.
    if (connKeys_.size() > 50000) connKeys_.clear();
    // The size limit is tested once per snapshot and not on each insert, so the cache can pass
    // 50000 links during a plan and is emptied whole at the next one.
    in.connKey = [this](const QString& link) {
        const auto hit = connKeys_.constFind(link);
        return hit != connKeys_.cend() ? *hit : *connKeys_.insert(link, connKey(link));
    };
    return in;
}

// Gives 0 when there are no tabs and also when the current tab is not among them, so 0 does not
// prove that the first tab is current.
int DesktopList::tabIndex() const {
    if (!screen_ || !screen_->tabs()) return 0;
    const auto& tabs = *screen_->tabs();
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i] == screen_->currentTab()) return int(i);
    return 0;
}

QString DesktopList::tabName() const { return ConnectScreenState::tabName(screenTabOf(list_.shownTab())); }

QStringList DesktopList::tabLabels() const {
    QStringList out;
    if (!screen_ || !screen_->tabs()) return out;
    for (Tab tab : *screen_->tabs())
        out << t(QLatin1String(tab == Tab::free       ? "tabFreeOnes"
                               : tab == Tab::imported ? "tabUserConfigs"
                                                      : "tabUserSubs"));
    return out;
}

// The value is the position in the screen's tabs, as tabLabels keeps their order. goTab takes the
// same number back.
QVariantList DesktopList::tabOptions() const {
    QVariantList out;
    const QStringList labels = tabLabels();
    for (qsizetype i = 0; i < labels.size(); ++i)
        out.append(QVariantMap{{QStringLiteral("value"), int(i)}, {QStringLiteral("label"), labels[i]}});
    return out;
}

// The number has no effect on the text. Without a screen or its strings the text is English.
QString DesktopList::t(const QString& key, int) const {
    const QLocale locale =
        screen_ && screen_->parts().strings ? screen_->parts().strings().locale() : QLocale(QLocale::English);
    return TvStrings(locale).tvT(key);
}

QString DesktopList::sortTooltip() const {
    return t(list_.sortByPing() ? QStringLiteral("shellSortOff") : QStringLiteral("shellSortPing"));
}

// Decides whether refresh() starts work or cancels it, and which tooltip is shown. On the free tab
// a single row still being pinged is enough to count as busy; the other tabs share one refreshing
// flag.
bool DesktopList::refreshBusy() const {
    if (list_.shownTab() != DesktopTab::free) return _configs().refreshing;
    if (_configs().freeLoading) return true;
    for (const PingedConfig& r : _configs().freeConfigs)
        if (r.pinging) return true;
    return false;
}

QString DesktopList::refreshTooltip() const {
    return t(refreshBusy() ? QStringLiteral("cancel") : QStringLiteral("refresh"));
}

bool DesktopList::selectionBar() const {
    return screen_ && screen_->selectingTabValue() &&
           desktopTabOf(*screen_->selectingTabValue()) == list_.shownTab();
}

// Only asks the screen to move. list_ follows in _onRebuilt, which reads the tab from the screen,
// so the two cannot be switched apart from here.
void DesktopList::goTab(int index) {
    if (!screen_ || !screen_->tabs()) return;
    const auto& tabs = *screen_->tabs();
    if (index < 0 || size_t(index) >= tabs.size()) return;
    screen_->goSection(ConnectScreenState::tabName(tabs[size_t(index)]));
}

// The pointer leads into the model's own blocks and is good only until the list is planned again.
// That is why the coroutines take their DesktopBlock by value. The cast is needed because model()
// is not const.
const DesktopBlock* DesktopList::_block(const QString& key) const {
    const DesktopListModel& m = const_cast<DesktopList*>(this)->list_.model(list_.shownTab());
    const int at = m.indexOf(key);
    return at < 0 ? nullptr : &m.blocks()[size_t(at)];
}

// Looks the row up again in the current configs instead of relying on the block, which may be
// older. Gives a copy of the first row with that link in the block's own section, or nothing when
// the section or the link has gone.
std::optional<PingedConfig> DesktopList::_rowOf(const DesktopBlock& b) const {
    const std::vector<PingedConfig>* rows = nullptr;
    if (b.free)
        rows = &_configs().freeConfigs;
    else if (b.imported)
        rows = &_configs().importedConfigs;
    else
        for (const ConfigGroup& g : _configs().groups)
            if (g.id == b.section) rows = &g.configs;
    if (!rows) return std::nullopt;
    for (const PingedConfig& r : *rows)
        if (r.entry.uri == b.uri) return r;
    return std::nullopt;
}

// While selecting, a tap ticks the row. Otherwise touch activates it at once, while a pointer
// click only goes to tapRow and activation comes through _activate.
void DesktopList::_tap(const DesktopBlock& b) {
    if (!screen_) return;
    if (b.selecting)
        screen_->_toggleSelected(b.section, b.uri);
    else if (!pointer_)
        screen_->activateRow(b.section, b.uri);
    else
        screen_->tapRow(b.section, b.uri);
}

void DesktopList::_activate(const DesktopBlock& b) {
    if (!screen_) return;
    if (b.selecting)
        screen_->_toggleSelected(b.section, b.uri);
    else
        screen_->activateRow(b.section, b.uri);
}

// Free rows are left out of selection. On other rows the first Ctrl click starts a selection on
// the shown tab, and later ones toggle rows in it.
void DesktopList::_ctrlTap(const DesktopBlock& b) {
    if (!screen_ || b.free) return;
    if (b.selecting)
        screen_->_toggleSelected(b.section, b.uri);
    else
        screen_->_beginSelection(screenTabOf(list_.shownTab()), b.section, b.uri);
}

// A set clock_ replaces the timer started in the constructor, so the times given to the list can
// be driven from outside.
void DesktopList::clickRow(const QString& key, int modifiers) {
    const qint64 now = clock_ ? clock_() : sinceStart_.elapsed();
    list_.click(key, now, (modifiers & Qt::ControlModifier) != 0);
}

// Touch only. Free rows cannot be selected, so they get the action sheet, asked for with the point
// (-1, -1); other rows start or extend a selection.
void DesktopList::longPressRow(const QString& key) {
    const DesktopBlock* b = _block(key);
    if (pointer_ || !b || b->kind != DesktopBlock::Kind::row) return;
    if (b->free)
        _openMenu(QPointF(-1, -1), *b);
    else
        _ctrlTap(*b);
}

bool DesktopList::pressKey(int key, int modifiers, const QString& text) {
    return list_.key(key, Qt::KeyboardModifiers(modifiers), text);
}

void DesktopList::openRowMenu(QPointF at, const QString& key) {
    const DesktopBlock* b = _block(key);
    if (!b || (b->kind != DesktopBlock::Kind::row && b->kind != DesktopBlock::Kind::info)) return;
    _openMenu(at, *b);
}

void DesktopList::openHeaderMenu(QPointF at, const QString& key) {
    const DesktopBlock* b = _block(key);
    if (!b || b->kind != DesktopBlock::Kind::header) return;
    // An import group's menu is the host's; a subscription's runs here when the actions are set.
    if (!actions_.groups || b->key.startsWith(QLatin1String("impgrp_"))) {
        Q_EMIT headerMenuRequested(at, b->groupId.isEmpty() ? b->key : b->groupId);
        return;
    }
    for (const ConfigGroup& g : _configs().groups)
        if (g.id == b->groupId) actions_.groups->subActionsMenu(at, g);
}

// Opens a sheet on touch or when either coordinate is negative, and a pointer menu otherwise.
// Without row actions the host is asked through a signal, where (-1, -1) again stands for the
// sheet. A row that has left the configs opens nothing.
QCoro::Task<void> DesktopList::_openMenu(QPointF at, DesktopBlock row) {
    const bool sheet = !pointer_ || at.x() < 0 || at.y() < 0;
    if (!actions_.rows) {
        Q_EMIT rowMenuRequested(sheet ? QPointF(-1, -1) : at, row.section, row.uri, row.free, row.imported);
        co_return;
    }
    const std::optional<PingedConfig> entry = _rowOf(row);
    if (!entry) co_return;
    if (sheet) {
        auto opening = actions_.rows->openSheet(*entry, placeOf(row));
        co_await opening;
        co_return;
    }
    // The menu's own list, with the danger entry asking first.
    ConnectActions actions = actions_;
    std::vector<RowAction> list = actions.rows->list(*entry, placeOf(row));
    if (list.empty()) co_return;
    for (RowAction& a : list) {
        if (!a.danger) continue;
        // The copy is made before run is replaced, so the new callable asks and then runs the
        // original action. Had it captured the changed entry, it would call itself.
        RowAction plain = a;
        a.run = [actions, plain] { return runConfirmed(actions, plain); };
    }
    const std::shared_ptr<bool> alive = alive_;
    std::shared_ptr<ActionDialogs> dialogs = actions.context->parts.dialogs;
    auto choosing = dialogs->pointerMenu(at, list);
    const std::optional<int> chosen = co_await choosing;
    // The menu may be dismissed, and the list or the screen may go while it is open. The answer is
    // an index into the list built above, which stays in this frame so that the number still fits.
    if (!*alive || !chosen || *chosen < 0 || size_t(*chosen) >= list.size() || !actions.context->mounted())
        co_return;
    auto running = list[size_t(*chosen)].run();
    co_await running;
}

// Runs the first danger entry of the row's own action list, through the same question the pointer
// menu asks, so both ways of deleting behave alike. A row without such an entry is left alone.
QCoro::Task<void> DesktopList::_confirmDelete(DesktopBlock row) {
    if (!actions_.rows) {
        Q_EMIT deleteRequested(row.section, row.uri);
        co_return;
    }
    const std::optional<PingedConfig> entry = _rowOf(row);
    if (!entry) co_return;
    ConnectActions actions = actions_;
    const std::vector<RowAction> list = actions.rows->list(*entry, placeOf(row));
    const auto danger = std::find_if(list.begin(), list.end(), [](const RowAction& a) { return a.danger; });
    if (danger == list.end()) co_return;
    auto running = runConfirmed(actions, *danger);
    co_await running;
}

// The numbers are what _addMenu branches on, so the two must change together. The imported tab
// with groups gives 0, 1, 2, 3; another tab gives 0, 1 with one subscription and 0, 1, 4 with two,
// as sorting needs at least two.
std::vector<DesktopAddEntry> desktopAddMenu(DesktopTab tab, bool importGroups, int subscriptions) {
    std::vector<DesktopAddEntry> out = {{0, QStringLiteral("shellPasteAdd")},
                                        {1, QStringLiteral("shellAddManual")}};
    if (tab == DesktopTab::imported) {
        out.push_back({2, QStringLiteral("newGroup")});
        if (importGroups) out.push_back({3, QStringLiteral("manageGroups")});
    } else if (subscriptions >= 2) {
        out.push_back({4, QStringLiteral("sortSubs")});
    }
    return out;
}

QVariantList DesktopList::addMenu() const {
    int subs = 0;
    for (const ConfigGroup& g : _configs().groups) subs += g.kind == GroupKind::customSub ? 1 : 0;
    QVariantList out;
    for (const DesktopAddEntry& e : desktopAddMenu(list_.shownTab(), !imported_.groups.empty(), subs))
        out.append(QVariantMap{
            {QStringLiteral("n"), e.n}, {QStringLiteral("key"), e.key}, {QStringLiteral("label"), t(e.key)}});
    return out;
}

void DesktopList::pickAdd(int n) {
    if (n < 0) return;
    _addMenu(n);
}

// Entries 0 and 1 need no actions and are handled first. The rest need the action context; without
// it the number is passed to the host.
QCoro::Task<void> DesktopList::_addMenu(int n) {
    const std::shared_ptr<bool> alive = alive_;
    if (n == 0) {
        auto pasting = _smartPaste();
        co_await pasting;
        co_return;
    }
    if (n == 1) {
        if (!screen_) co_return;
        auto opening = screen_->_openAddSheet(std::nullopt, true, std::nullopt, pointer_);
        co_await opening;
        co_return;
    }
    if (!actions_.context) {
        Q_EMIT addMenuRunRequested(n);
        co_return;
    }
    // A copy held by the frame, so replacing actions_ during a wait does not change what this run
    // uses.
    ConnectActions actions = actions_;
    if (n == 2) {
        auto asking = actions.prompts->promptGroupName(actions.context->t("newGroup"), QString());
        const std::optional<QString> name = co_await asking;
        // A dismissed prompt and an empty name both end here without creating a group.
        if (!*alive || !name || name->isEmpty() || !actions.context->mounted()) co_return;
        auto creating = actions.context->parts.imported->createGroup(*name);
        co_await creating;
    } else if (n == 3) {
        std::shared_ptr<ActionDialogs> dialogs = actions.context->parts.dialogs;
        auto sorting = dialogs->sortSheet(actions.groups->importGroupsSortModel());
        co_await sorting;
    } else if (n == 4) {
        auto sorting = actions.groups->sortSubsSheet();
        co_await sorting;
    }
}

void DesktopList::openAddSheet() {
    if (screen_) screen_->_openAddSheet(std::nullopt, false, std::nullopt, pointer_);
}

void DesktopList::toggleSort() { list_.setSortByPing(!list_.sortByPing()); }

void DesktopList::refresh() {
    ProviderContainer* c = _container();
    if (!c) return;
    std::shared_ptr<ConfigsController> lists = c->get(configsControllerProvider);
    if (refreshBusy())
        lists->cancelRefresh();
    else if (list_.shownTab() == DesktopTab::free)
        lists->pingFreeAll();
    else
        lists->refresh(false, true);
}

void DesktopList::headerAction(const QString& key, const QString& action) {
    const DesktopBlock* b = _block(key);
    ProviderContainer* c = _container();
    if (!b || !c) return;
    std::shared_ptr<ConfigsController> lists = c->get(configsControllerProvider);
    if (action == QLatin1String("cancel"))
        lists->cancelRefresh();
    else if (action == QLatin1String("refresh"))
        lists->pingFreeAll();
    else if (action == QLatin1String("refreshAction") && !b->groupId.isEmpty())
        lists->refreshGroup(b->groupId);
    else if (action == QLatin1String("openSubPage") && actions_.groups)
        for (const ConfigGroup& g : _configs().groups)
            if (g.id == b->groupId)
                if (const std::optional<QString> url = actions_.groups->subBrowserUrl(g))
                    actions_.groups->openSubPage(*url);
}

void DesktopList::toggleCollapsed(const QString& key) {
    if (screen_) screen_->toggleCollapsed(key);
}

// True means the move was accepted, not that it is stored yet. A second drop is refused while one
// is running, because its row numbers could come from blocks that do not show the first move.
bool DesktopList::dropRow(int fromRow, int toRow) {
    if (reordering_) return false;
    const std::optional<DesktopMove> move =
        desktopDropMove(list_.model(list_.shownTab()).blocks(), fromRow, toRow);
    if (!move) return false;
    _reorder(*move);
    return true;
}

QCoro::Task<void> DesktopList::_reorder(DesktopMove move) {
    ProviderContainer* c = _container();
    if (!c) co_return;
    const std::shared_ptr<bool> alive = alive_;
    // Shared pointers in the frame keep both controllers alive over the waits, even if this object
    // is destroyed meanwhile.
    std::shared_ptr<ImportedConfigsController> imported = c->get(importedConfigsProvider);
    std::shared_ptr<ConfigsController> lists = c->get(configsControllerProvider);
    reordering_ = true;
    Q_EMIT viewChanged();
    // A failure has to be caught here so that the code after it still clears reordering_; if that
    // stayed set, dropRow would refuse later drops. The local order is applied only after the move
    // itself has finished.
    try {
        auto moving = imported->reorderInGroup(move.groupId, move.from, move.to);
        co_await moving;
        auto ordering = lists->applyLocalOrder();
        co_await ordering;
    } catch (const std::exception& e) {
        qCWarning(lcDesktopList) << "reorder failed:" << e.what();
        if (*alive && screen_)
            screen_->showToast(QStringLiteral("error"), t(QStringLiteral("error")), kToastMs,
                               QStringLiteral("error"));
    }
    if (!*alive) co_return;
    reordering_ = false;
    Q_EMIT viewChanged();
}

QVariantMap DesktopList::pinnedCopy(int firstVisible) const {
    const DesktopListModel& m = const_cast<DesktopList*>(this)->list_.model(list_.shownTab());
    const int at = m.pinnedAt(firstVisible);
    if (at < 0) return {};
    QVariantMap out = m.get(at);
    out.insert(QStringLiteral("row"), at);
    return out;
}

// Below 92 there is no hint, from 92 up to 190 the short one, and from 190 the full one.
QString DesktopList::searchHint(double width) const {
    if (width < 92) return QString();
    return t(width < 190 ? QStringLiteral("shellSearchShort") : QStringLiteral("shellSearch"));
}

bool DesktopList::addCompact(double width) const { return width < 560; }

// Steps through "no filter" and then each subscription, wrapping at both ends. With two
// subscriptions there are three stops; from stop 0, step -1 gives (-1 % 3 + 3) % 3 = 2, the last
// one. With a single subscription there is nothing to cycle, and a filter no longer among the
// stops counts as stop 0.
void DesktopList::cycleSubFilter(int step) {
    if (list_.shownTab() != DesktopTab::subs) return;
    QStringList stops{QString()};
    for (const ConfigGroup& g : _configs().groups)
        if (g.kind == GroupKind::customSub) stops << g.id;
    if (stops.size() < 3) return;
    const qsizetype at = std::max<qsizetype>(0, stops.indexOf(list_.subFilter()));
    const qsizetype n = stops.size();
    list_.setSubFilter(stops[((at + step) % n + n) % n]);
}

bool DesktopList::holding() const {
    return scrolling_ || (screen_ && (screen_->scrolling() || screen_->pointersDown() > 0));
}

// Reports naming a tab that is not shown are ignored, and so is a second start. The screen thus
// gets one end for each start, sent by _endScroll or, when the tab changes mid-scroll, by
// _onRebuilt.
void DesktopList::scrollStarted(const QString& tab) {
    if (tab != tabName() || scrolling_) return;
    scrolling_ = true;
    if (screen_) screen_->scrollStarted();
}

void DesktopList::scrollEnded(const QString& tab) {
    if (tab != tabName() || !scrolling_) return;
    _endScroll();
}

// scrolling_ is cleared before the queued check so that holding() sees the end of this scroll. The
// queued call is tied to this object and is dropped if the object is destroyed first.
void DesktopList::_endScroll() {
    scrolling_ = false;
    if (screen_) screen_->scrollEnded();
    // After the turn, as the screen releases its own: a scroll that ends as another starts
    // (a fling caught by the wheel) keeps holding.
    QMetaObject::invokeMethod(
        this, [this] { _releaseIfIdle(); }, Qt::QueuedConnection);
}

// Called from inside a plan, after _inputs has cleared held_, so the flag describes the latest
// plan.
void DesktopList::_holdBack() {
    held_ = true;
    // A hold of the screen's (a pointer, its scroll) ends there: it rebuilds, and this replans.
    // The list lets its own scroll's hold go itself.
    if (screen_ && (screen_->pointersDown() > 0 || (screen_->scrolling() && !scrolling_)))
        screen_->holdBackResort();
}

// Does nothing when no order was held back, which spares a replan after an ordinary scroll.
void DesktopList::_releaseIfIdle() {
    if (!held_ || holding()) return;
    held_ = false;
    // The order held back can move thousands of rows: brought in just after a frame, its plan
    // and the list's layout fall in the idle time before the next one instead of delaying it.
    releasePacer_->request();
}

void DesktopList::_replanReleased() {
    if (holding()) {
        held_ = true;  // another hold began meanwhile: its end brings the order in
        return;
    }
    list_.replan();
}

void DesktopList::dragEntered() {
    if (pointer_) list_.setDropHover(true);
}

void DesktopList::dragLeft() { list_.setDropHover(false); }

void DesktopList::dropped(const QList<QUrl>& urls, const QString& text) {
    list_.setDropHover(false);
    if (pointer_) _onDrop(urls, text);
}

void DesktopList::smartPaste() {
    if (pointer_) _smartPaste();
}

// No result means the drop could not be read and shows the read error. An empty text is a result,
// and _offerForAdd answers it with its own message.
QCoro::Task<void> DesktopList::_onDrop(QList<QUrl> urls, QString text) {
    list_.setDropHover(false);
    if (!intakePlug.readDrop) co_return;
    const std::shared_ptr<bool> alive = alive_;
    auto reading = intakePlug.readDrop(std::move(urls), std::move(text));
    std::optional<QString> taken = co_await reading;
    if (!*alive) co_return;
    if (!taken) {
        if (!screen_ || !screen_->mounted()) co_return;
        const Strings strings =
            screen_->parts().strings ? screen_->parts().strings() : Strings(QLocale(QLocale::English));
        screen_->showToast(QStringLiteral("fileReadFailed"), strings.t(QStringLiteral("fileReadFailed")),
                           kToastMs, QString());
        co_return;
    }
    auto offering = _offerForAdd(std::move(*taken));
    co_await offering;
}

QCoro::Task<void> DesktopList::_smartPaste() {
    if (!intakePlug.readPaste) co_return;
    const std::shared_ptr<bool> alive = alive_;
    auto reading = intakePlug.readPaste();
    QString taken = co_await reading;
    if (!*alive) co_return;
    auto offering = _offerForAdd(std::move(taken));
    co_await offering;
}

// Drops and pastes both end here. Empty or unusable text gives a toast, and so does any text while
// no usable check is plugged in. Accepted text is only handed to the add sheet; nothing is added
// at this point.
QCoro::Task<void> DesktopList::_offerForAdd(QString text) {
    if (!screen_ || !screen_->mounted()) co_return;
    if (text.isEmpty() || !intakePlug.usable || !intakePlug.usable(text)) {
        screen_->showToast(QStringLiteral("shellPasteNothing"), t(QStringLiteral("shellPasteNothing")),
                           kToastMs, QString());
        co_return;
    }
    auto opening = screen_->_openAddSheet(std::nullopt, false, text, pointer_);
    co_await opening;
}

}  // namespace harlix
