/*
 * Turns snapshots of the lists, the tunnel and the settings into tabs, rows and a selected
 * connection, and turns taps into orders to the connect gate. Signals and taps change fields and
 * call requestRebuild(), which gathers requests into one queued rebuild(). The rebuild settles
 * tabs and selection, updates the row models and queues _afterFrame(), which publishes the choice
 * and runs the delayed steps. Nothing is built before start(), and dispose() ends it all.
 * Coroutines that touch the state after a wait first check that the object still exists and is
 * mounted.
 */
#include "features/vpn/connect/connect_screen_state.h"

#include "features/vpn/connect/auto_choice.h"
#include "features/vpn/connect/group_rows_model.h"
#include "features/vpn/connect/group_rows_model_links.h"
#include "features/vpn/connect/imported_rows_model.h"
#include "features/vpn/connect/portrait_header.h"
#include "features/vpn/connect/selection_bar_place.h"
#include "features/vpn/connect/sub_pager.h"

#include "core/l10n/error_text.h"
#include "core/providers/app_scope.h"
#include "features/configs/selection_resolver.h"
#include "features/connect/dashboard_requests.h"
#include "features/links/link_intake_provider.h"
#include "features/settings/settings_controller.h"
#include "features/vpn/blocks/resort_pacer.h"
#include "platform/debug_console.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/connection_keys.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <array>
#include <utility>

namespace harlix {

namespace {

// The order must match the Tab enum, because tabName() and tabNamed() cast between the enum and
// the index; "subs" is index 2.
constexpr std::array<const char*, 4> kTabNames = {"home", "free", "subs", "imported"};
// A selected key is either a link or this prefix followed by a group id: "auto:sub_7" means the
// automatic choice within group "sub_7".
const QString kAutoPrefix = QStringLiteral("auto:");

// Does not cover reconnecting, which is a separate flag of the runtime; callers that care test it
// as well.
bool busyState(VpnState s) {
    return s == VpnState::connected || s == VpnState::connecting || s == VpnState::disconnecting;
}

}  // namespace

// ConfigSelection

QString ConfigSelection::keyFor(const QString& scope, const QString& link) {
    // The null character keeps the two parts apart: without it, scope "a" with link "bc" and scope
    // "ab" with link "c" would give the same key. With the scope included, one link in two groups
    // counts as two rows.
    return scope + QChar(u'\0') + link;
}

bool ConfigSelection::contains(const QString& scope, const QString& link) const {
    return keys_.contains(keyFor(scope, link));
}

void ConfigSelection::select(const QString& scope, const QString& link) {
    keys_.clear();
    keys_.append(keyFor(scope, link));
}

// Returns true when the row is selected afterwards and false when the call has removed it.
bool ConfigSelection::toggle(const QString& scope, const QString& link) {
    const QString key = keyFor(scope, link);
    if (keys_.removeOne(key)) return false;
    keys_.append(key);
    return true;
}

void ConfigSelection::retainAll(const QSet<QString>& keys) {
    keys_.removeIf([&](const QString& k) { return !keys.contains(k); });
}

// Life

ConnectScreenState::ConnectScreenState(QObject* parent)
    : QObject(parent),
      facts_(std::make_unique<RowLinkFacts>()),
      importedModel_(std::make_unique<ImportedRowsModel>(this)) {}

ConnectScreenState::ConnectScreenState(ConnectScreenParts parts, bool desktop, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      desktop_(desktop),
      facts_(std::make_unique<RowLinkFacts>()),
      importedModel_(std::make_unique<ImportedRowsModel>(this)) {}

ConnectScreenState::~ConnectScreenState() { dispose(); }

void ConnectScreenState::componentComplete() {
    // Parts handed to the constructor win. Without any, they come from the app's container, and if
    // there is none either, the state simply never starts from here.
    if (!parts_.container) {
        if (ProviderContainer* c = AppScope::container()) parts_ = *c->get(connectScreenPartsProvider);
    }
    if (parts_.container) start();
}

void ConnectScreenState::setDesktop(bool desktop) {
    if (started_ || desktop == desktop_) return;  // the layout is fixed once started
    desktop_ = desktop;
    Q_EMIT changed();
}

void ConnectScreenState::setPortraitShown(bool shown) {
    if (shown == portraitShown_) return;
    portraitShown_ = shown;
    // Back on screen: the rows as of the last rebuild now, so the form never draws old ones.
    if (shown && desktop_ && started_ && mounted_ && rebuilds_ > 0) _updateGroupModels();
    Q_EMIT changed();
}

QString ConnectScreenState::tabName(Tab tab) {
    return QString::fromLatin1(kTabNames[static_cast<size_t>(tab)]);
}

std::optional<ConnectScreenState::Tab> ConnectScreenState::tabNamed(const QString& name) {
    for (size_t i = 0; i < kTabNames.size(); ++i) {
        if (name == QLatin1String(kTabNames[i])) return static_cast<Tab>(i);
    }
    return std::nullopt;
}

// Empty for a navigation tab that has no section on this screen, so a switch to it leaves the
// current section alone.
std::optional<ConnectScreenState::Tab> ConnectScreenState::_kindForNav(NavTab nav) {
    switch (nav) {
        case NavTab::home:
            return Tab::home;
        case NavTab::subs:
        case NavTab::configs:
            return Tab::subs;
        default:
            return std::nullopt;
    }
}

void ConnectScreenState::start() {
    // Runs once: a second call, or one after dispose(), does nothing. The settings part must be
    // set by now, as it is used without a check.
    if (started_ || !mounted_) return;
    started_ = true;
    if (desktop_) {
        // The stored index is 0 for free, 1 for subscriptions and 2 for imported. The clamp guards
        // against a value outside that range: a stored 7 opens imported.
        const int index = std::clamp(parts_.settings->state()->lastConnectTabIndex, 0, 2);
        const Tab tab = index == 0 ? Tab::free : index == 1 ? Tab::subs : Tab::imported;
        _currentTab = _initialTab = tab;
        // The free tab may not be shown yet because its list is still empty, so the wish is kept
        // until _syncTabs() can grant it.
        _wantFreeTab = tab == Tab::free;
    } else {
        std::optional<Tab> kind = _kindForNav(parts_.container->get(dashboardTabProvider));
        if (!kind || *kind == Tab::home) kind = Tab::subs;
        _currentTab = _initialTab = *kind;
    }
    // The starting point for _onRuntimeChanged(): an error that already stands now is not
    // announced as a new one.
    heard_ = parts_.runtime();
    _portraitStart();
    _wire();
    _restoreSelection();
    requestRebuild();
}

void ConnectScreenState::_wire() {
    if (parts_.configsChanges) {
        wires_.push_back(
            connect(parts_.configsChanges.get(), &NotifierBase::changed, this, [this] { requestRebuild(); }));
    }
    if (parts_.importedChanges) {
        wires_.push_back(connect(parts_.importedChanges.get(), &NotifierBase::changed, this,
                                 [this] { requestRebuild(); }));
    }
    if (parts_.runtimeChanges) {
        wires_.push_back(connect(parts_.runtimeChanges.get(), &NotifierBase::changed, this,
                                 [this] { _onRuntimeChanged(); }));
    }
    wires_.push_back(
        connect(parts_.settings.get(), &NotifierBase::changed, this, [this] { requestRebuild(); }));
    ProviderContainer* c = parts_.container;
    wires_.push_back(
        connect(&c->entry(quickConnectRequestProvider), &ProviderEntry::changed, this, [this, c] {
            // Acts on true only, because consuming the request sets it back to false and that
            // signals a change as well.
            if (c->get(quickConnectRequestProvider)) _consumeQuickConnect();
        }));
    wires_.push_back(connect(&c->entry(openAddSheetOnHomeProvider), &ProviderEntry::changed, this, [this, c] {
        if (c->get(openAddSheetOnHomeProvider)) _consumeOpenAddRequest();
    }));
    if (!desktop_) {
        // The desktop has its own tabs; only the portrait form follows the app's navigation.
        wires_.push_back(connect(&c->entry(dashboardTabProvider), &ProviderEntry::changed, this,
                                 [this] { _onDashboardTab(); }));
    }
}

void ConnectScreenState::dispose() {
    // The destructor calls this as well, so a second run must do nothing. Once mounted_ is false,
    // calls still waiting in the event queue return without effect.
    if (!mounted_) return;
    // Timers first: nothing may fire into a state being taken apart.
    _autoPickTimer.stop();
    rebuildPacer_.reset();
    _portraitDispose();
    mounted_ = false;
    for (const QMetaObject::Connection& w : wires_) disconnect(w);
    wires_.clear();
    afterFrame_.clear();
}

// Building

void ConnectScreenState::setView(QQuickItem* view) {
    if (view == view_) return;
    view_ = view;
    // One pacer serves the state for life. It asks for view_ each time, so a later change of view
    // needs no new pacer.
    if (view && mounted_ && !rebuildPacer_) {
        rebuildPacer_ = std::make_unique<ResortPacer>([this] { return view_.data(); },
                                                      [this] {
                                                          if (rebuildQueued_) rebuild();
                                                      });
    }
    Q_EMIT viewChanged();
}

void ConnectScreenState::requestRebuild() { _queueRebuild(_scrolling); }

void ConnectScreenState::_queueRebuild(bool afterFrame) {
    // One flag gathers all requests: ten signals in the same turn of the event loop lead to a
    // single rebuild. Before start() and after dispose() requests are dropped.
    if (!mounted_ || !started_ || rebuildQueued_) return;
    rebuildQueued_ = true;
    // During a scroll the pacer chooses the moment; when there is no pacer or it does not pace,
    // the event queue below takes over.
    if (afterFrame && rebuildPacer_ && rebuildPacer_->paces()) {
        rebuildPacer_->request();
        return;
    }
    // A rebuild run directly meanwhile has done what was asked.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (rebuildQueued_) rebuild();
        },
        Qt::QueuedConnection);
}

void ConnectScreenState::_afterFrameCall(std::function<void()> step) {
    // The step is stored even when nothing is posted here, since one _afterFrame() runs all the
    // steps gathered so far.
    afterFrame_.push_back(std::move(step));
    if (afterFrameQueued_ || rebuildQueued_) return;  // a coming rebuild queues the after-frame steps
    afterFrameQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { _afterFrame(); }, Qt::QueuedConnection);
}

void ConnectScreenState::rebuild() {
    // Cleared first, so that a request made while this rebuild runs queues another one instead of
    // being lost.
    rebuildQueued_ = false;
    if (!mounted_ || !started_) return;
    ++rebuilds_;
    // The steps below build on one another. They read these snapshots, the sub-pages and the
    // automatic group depend on the lists and the selected key, and the row models come last
    // because they show the outcome of everything before.
    runtime_ = parts_.runtime();
    configs_ = parts_.configs();
    _groupByProtocol = parts_.settings->state()->groupByProtocol;

    _syncTabs(configs_);
    const bool connected = runtime_.status == VpnState::connected;
    _ensureSelection(configs_, connected ? runtime_.activeUri : std::nullopt, connected,
                     busyState(runtime_.status));
    if (!desktop_) _syncSubPages(configs_);
    _portraitSync(configs_);
    _portraitRuntime(connected);
    _syncSelection(configs_);

    const std::optional<ConfigGroup> group = _autoGroup();
    // An automatic connection has no active link of its own; it is known by that and by a remark
    // equal to the group's label.
    const bool autoLive =
        group && connected && !runtime_.activeUri && runtime_.activeRemark == _autoLabel(*group);
    _watchAutoPick(autoLive ? group : std::nullopt);
    if (group) {
        // Only an automatic choice carries candidates. The published choice of a single row leaves
        // that field empty.
        autoChoice_ = SelectedConnect{*_selectedKey, _autoLabel(*group), false,
                                      !_autoChosen,  group->id,          _autoCandidates(*group)};
    } else {
        autoChoice_.reset();
    }
    // A refreshed list brings new texts of the same links: without pruning the memo would keep
    // every text it was ever asked about.
    facts_->prune(group ? static_cast<qsizetype>(group->configs.size()) : 0);

    // The desktop list plans its own rows from the lists; the portrait rows were a third of a
    // desktop rebuild, drawn by nobody.
    if (buildsPortraitRows()) _updateGroupModels();

    // Sent once the models are up to date, so whoever listens reads finished rows.
    Q_EMIT rebuilt();
    Q_EMIT changed();
    if (!afterFrameQueued_) {
        afterFrameQueued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { _afterFrame(); }, Qt::QueuedConnection);
    }
}

void ConnectScreenState::_afterFrame() {
    afterFrameQueued_ = false;
    if (!mounted_) return;
    // Moved out before running, so a step that adds another puts it into the emptied list for the
    // next round and does not disturb this loop.
    std::vector<std::function<void()>> steps = std::move(afterFrame_);
    afterFrame_.clear();
    // Comes before the steps, so they already find the new choice in selectedConnectProvider.
    _publish();
    for (const auto& step : steps) {
        // Checked before each step because an earlier one may have led to dispose().
        if (!mounted_) return;
        step();
    }
    // Requests made before the screen existed sent no signal it could hear, so they are picked up
    // once, after the first frame.
    if (!firstFrameDone_ && mounted_) {
        firstFrameDone_ = true;
        _consumeOpenAddRequest();
        _consumeQuickConnect();
    }
}

void ConnectScreenState::_publish() {
    // The automatic choice goes first. Otherwise the selected row is published, and when that
    // can't be found in the lists either, an empty value goes out.
    std::optional<SelectedConnect> next = autoChoice_;
    if (!next) {
        if (const std::optional<SelectedRow> row = _selectedConfig()) {
            next = SelectedConnect{row->entry.uri, row->entry.remark, row->isFree,
                                   !_autoChosen,   row->groupId,      std::nullopt};
        }
    }
    lastPublished_ = next;
    ProviderContainer* c = parts_.container;
    // Written only when it differs, so readers of the provider are not woken by every rebuild.
    if (!sameChoice(c->get(selectedConnectProvider), next)) c->set(selectedConnectProvider, std::move(next));
}

bool ConnectScreenState::_freeVisible(const ConfigsState& state) const {
    // Access alone is enough to show the section, even while its list is still empty.
    return !state.freeConfigs.empty() || parts_.settings->state()->hasFreeAccess;
}

void ConnectScreenState::_syncTabs(const ConfigsState& state) {
    std::vector<Tab> tabs;
    if (desktop_) {
        if (_freeVisible(state)) tabs.push_back(Tab::free);
        tabs.push_back(Tab::subs);
        tabs.push_back(Tab::imported);
    } else {
        tabs.push_back(Tab::subs);
    }
    // The same set of tabs leaves the current one untouched; only a changed set can move it.
    if (_tabs && *_tabs == tabs) return;
    const auto has = [&](Tab t) { return std::find(tabs.begin(), tabs.end(), t) != tabs.end(); };
    Tab next = tabs.front();
    // Say free was stored but its list is empty at first: the tabs are subs and imported, so subs
    // is shown. When the free list arrives, the tab moves to free once and the wish is spent. A
    // tab chosen meanwhile clears the wish in _setCurrentTab().
    if (_wantFreeTab && has(Tab::free)) {
        next = Tab::free;
        _wantFreeTab = false;
    } else {
        const Tab wanted = _tabs ? _currentTab : _initialTab;
        if (has(wanted)) next = wanted;
    }
    _tabs = std::move(tabs);
    _currentTab = next;
}

void ConnectScreenState::_syncSubPages(const ConfigsState& state) {
    // The page order is fixed: free, then the subscriptions as the lists hold them, then imported.
    // Empty free and imported sections get no page, except free when the user has access to it.
    QStringList ids;
    if (_freeVisible(state)) ids.append(QStringLiteral("free"));
    for (const ConfigGroup& g : state.groups) {
        if (g.kind == GroupKind::customSub) ids.append(g.id);
    }
    if (!state.importedConfigs.empty()) ids.append(QStringLiteral("imported"));
    if (_pendingSubPage && ids.contains(*_pendingSubPage)) _pendingSubPage.reset();
    _subPageIds = ids;
}

void ConnectScreenState::_ensureSelection(const ConfigsState& state, const std::optional<QString>& activeUri,
                                          bool connected, bool busy) {
    // The active link is passed on only while connected, so a link left from an earlier or
    // half-made connection does not steer the choice.
    SelectionInputs in{
        .connectedUri = connected ? activeUri : std::nullopt,
        .restored = _selectionRestored,
        .savedUri = _savedKey,
        .savedGroup = _savedGroup,
        .currentAuto = _autoChosen,
        .current = _selectedKey,
        .state = state,
        .busy = busy,
    };
    const SelectionDecision decision = decideSelection(in);
    _selectedKey = decision.uri;
    _autoChosen = decision.isAuto;
    // The saved pair is updated at once, so the next rebuild already decides with it. Writing the
    // settings waits until after the frame, since their change signal asks for yet another
    // rebuild.
    if (decision.uri && decision.persistGroup) {
        _savedKey = *decision.uri;
        _savedGroup = *decision.persistGroup;
        const QString key = _savedKey;
        const QString groupId = _savedGroup;
        _afterFrameCall([this, key, groupId] { parts_.settings->setLastSelection(key, groupId); });
    }
}

void ConnectScreenState::_syncSelection(const ConfigsState& state) {
    if (!selectingTab) return;
    // Collects the keys of the rows that still exist on the selecting tab. Ticked rows that a
    // refresh took away are then dropped, and when none are left the selection mode ends too.
    QSet<QString> valid;
    if (*selectingTab == Tab::imported) {
        for (const PingedConfig& r : state.importedConfigs)
            valid.insert(ConfigSelection::keyFor(QStringLiteral("imported"), r.entry.uri));
    } else if (*selectingTab == Tab::subs) {
        for (const ConfigGroup& g : state.groups) {
            for (const PingedConfig& r : g.configs) valid.insert(ConfigSelection::keyFor(g.id, r.entry.uri));
        }
    }
    multiSelection.retainAll(valid);
    if (multiSelection.isEmpty()) selectingTab.reset();
}

void ConnectScreenState::_updateGroupModels() {
    const Strings texts = parts_.strings();
    // While a finger is down or the list scrolls, the models are told to hold their order, so rows
    // do not jump under the user's hand.
    const bool holding = _pointersDown > 0 || _scrolling;
    const bool selectingSubs = selectingTab == Tab::subs;
    std::map<QString, std::unique_ptr<GroupRowsModel>> kept;
    QStringList order;
    for (const ConfigGroup& g : configs_.groups) {
        auto it = groupModels_.find(g.id);
        std::unique_ptr<GroupRowsModel> model;
        if (it != groupModels_.end()) {
            // A known group keeps its model object, so views bound to it stay valid. Taking it out
            // of the map leaves only the models of vanished groups there after the loop.
            model = std::move(it->second);
            groupModels_.erase(it);
        } else {
            model = std::make_unique<GroupRowsModel>(this);
        }
        GroupRowsInputs in;
        in.selectedKey = _selectedKey.value_or(QString());
        in.status = runtime_.status;
        in.reconnecting = runtime_.reconnecting;
        in.internetOk = runtime_.internetOk;
        // Only the group being watched shows the pick; the others get none.
        in.autoPick = _autoPickGroupId == g.id ? _autoPick : std::nullopt;
        in.stalled = configs_.stalled;
        in.groupByProtocol = _groupByProtocol;
        in.holding = holding;
        in.collapsedSections = _collapsedSections;
        in.selecting = selectingSubs;
        if (selectingSubs) {
            for (const PingedConfig& r : g.configs) {
                if (multiSelection.contains(g.id, r.entry.uri)) in.checkedUris.insert(r.entry.uri);
            }
        }
        // Remembers that some order was held back; _releaseResortIfIdle() asks for the missing
        // rebuild once the user lets go.
        if (model->update(g, in, texts).held) _resortHeld = true;
        order.append(g.id);
        kept.emplace(g.id, std::move(model));
    }
    // Models of groups that left go with the turn's end: a view may still hold one.
    for (auto& gone : groupModels_) gone.second.release()->deleteLater();
    groupModels_ = std::move(kept);
    groupOrder_ = order;
    _updateImportedModel(texts);
}

void ConnectScreenState::_updateImportedModel(const Strings& texts) {
    // Without the hook the rows are built against an empty store.
    importedStore_ = parts_.imported ? parts_.imported() : ImportedState{};
    ImportedRowsInputs in;
    in.selectedKey = _selectedKey.value_or(QString());
    in.collapsedSections = _collapsedSections;
    in.selecting = selectingTab == Tab::imported;
    in.sweeping = configs_.sweeping;
    if (in.selecting) {
        for (const PingedConfig& r : configs_.importedConfigs) {
            if (multiSelection.contains(QStringLiteral("imported"), r.entry.uri))
                in.checkedUris.insert(r.entry.uri);
        }
    }
    importedModel_->update(configs_.importedConfigs, importedStore_, in, texts);
}

QObject* ConnectScreenState::pageRows(const QString& pageId) const {
    if (pageId == QLatin1String("imported")) return importedModel_.get();
    // Null for a page without a model; pages() then hands out an empty variant.
    return groupModel(pageId);
}

void ConnectScreenState::pingImported() {
    // A press while a ping is still running is ignored, so the same rows are not queued twice.
    if (!mounted_ || !started_ || !parts_.pingTargets || importedModel_->pingBusy()) return;
    std::vector<RowTarget> targets;
    for (const PingedConfig& r : configs_.importedConfigs)
        targets.push_back({QStringLiteral("imported"), r.entry.uri});
    if (!targets.empty()) parts_.pingTargets(std::move(targets));
}

void ConnectScreenState::moveImported(const QString& rowKey, int steps) {
    // Reordering is off while imported rows are being ticked.
    if (!mounted_ || !started_ || !parts_.reorderImported || selectingTab == Tab::imported) return;
    for (const ImportedSection& s : importedModel_->page().sections) {
        const auto it =
            std::find_if(s.rows.begin(), s.rows.end(), [&](const ImportedRow& r) { return r.key == rowKey; });
        if (it == s.rows.end()) continue;
        const int from = int(it - s.rows.begin());
        // A row can't leave its section: in one of four rows, index 1 moved by 10 steps lands on
        // index 3. Whether that is a real move is for drop() to say, and without one nothing is
        // stored.
        const int to = std::clamp(from + steps, 0, int(s.rows.size()) - 1);
        if (const std::optional<ImportedMove> move = ImportedPageModel::drop(s, from, to))
            parts_.reorderImported(move->groupId, move->from, move->to);
        return;
    }
}

void ConnectScreenState::cancelPing() {
    if (mounted_ && started_ && parts_.cancelRefresh) parts_.cancelRefresh();
}

GroupRowsModel* ConnectScreenState::groupModel(const QString& groupId) const {
    auto it = groupModels_.find(groupId);
    return it == groupModels_.end() ? nullptr : it->second.get();
}

void ConnectScreenState::_toggleCollapsed(const QString& key) {
    // remove() returns false when the key was absent, so this one line opens a closed section or
    // closes an open one.
    if (!_collapsedSections.remove(key)) _collapsedSections.insert(key);
    requestRebuild();
}

// Selection

QCoro::Task<void> ConnectScreenState::_restoreSelection() {
    // Loading may outlast the screen, hence the guarded pointer for the state and the shared one
    // that keeps the settings alive meanwhile.
    QPointer<ConnectScreenState> self(this);
    std::shared_ptr<SettingsController> settings = parts_.settings;
    auto loading = settings->loaded();
    co_await loading;
    if (!self || !self->mounted_) co_return;
    const AppSettings& s = *settings->state();
    _savedKey = s.lastSelectedUri;
    _savedGroup = s.lastSelectedGroup;
    // A row tapped while the settings were loading wins over the stored one.
    if (!_savedKey.isEmpty() && !_selectedKey) {
        _selectedKey = _savedKey;
        _autoChosen = false;
    }
    // Set even when nothing was stored: it says that the answer is known, and quick connect waits
    // for it.
    _selectionRestored = true;
    requestRebuild();
}

void ConnectScreenState::_persistSelection(const std::optional<QString>& key) {
    // A null key is stored as two empty strings, which clears the saved choice.
    const QString k = key.value_or(QString());
    const QString groupId = k.isEmpty() ? QString() : groupIdOf(k, configs_).value_or(QString());
    _savedKey = k;
    _savedGroup = groupId;
    // Whatever is stored through here counts as the user's own choice from now on, not as an
    // automatic one.
    _autoChosen = false;
    parts_.settings->setLastSelection(k, groupId);
}

std::optional<SelectedRow> ConnectScreenState::_selectedConfig() const {
    if (!_selectedKey) return std::nullopt;
    std::optional<QString> savedGroup;
    // One link may sit in several groups. The saved group decides among them, but only if it was
    // saved for this very link.
    if (*_selectedKey == _savedKey && !_savedGroup.isEmpty()) savedGroup = _savedGroup;
    const std::optional<SelHit> hit = resolveSelection(*_selectedKey, configs_, savedGroup);
    if (!hit) return std::nullopt;
    return SelectedRow{hit->row.entry, hit->groupId, hit->source == SelSource::free};
}

std::optional<ConfigGroup> ConnectScreenState::_autoGroup() const {
    // Empty for a plain link, and also when the group behind an automatic key has left the lists.
    if (!_selectedKey || !_selectedKey->startsWith(kAutoPrefix)) return std::nullopt;
    return _groupById(_selectedKey->mid(kAutoPrefix.size()));
}

std::optional<ConfigGroup> ConnectScreenState::_groupById(const QString& id) const {
    for (const ConfigGroup& g : configs_.groups) {
        if (g.id == id) return g;
    }
    return std::nullopt;
}

QString ConnectScreenState::_autoLabel(const ConfigGroup& group) const { return autoLabel(group); }

qsizetype ConnectScreenState::linksRemembered() const { return facts_->size(); }

std::vector<ConfigEntry> ConnectScreenState::_autoCandidates(const ConfigGroup& group) const {
    return autoCandidates(group, configs_.stalled, facts_.get());
}

bool ConnectScreenState::_inGroup(const ConfigGroup& group, const std::vector<QString>& uris) const {
    return inGroup(group, QStringList(uris.begin(), uris.end()));
}

QString ConnectScreenState::_activeKey() const {
    if (desktop_ || _currentTab != Tab::subs) return tabName(_currentTab);
    return QStringLiteral("subs");
}

// Taps

bool ConnectScreenState::_tunnelLive(const VpnRuntime& runtime) const {
    // A busy gate counts as live: a connection may be in preparation there before the runtime
    // shows any sign of it.
    return runtime.status == VpnState::connected || runtime.status == VpnState::connecting ||
           runtime.reconnecting || parts_.gate->busy();
}

// The orb is a switch: it stops a tunnel that is up, coming up or reconnecting, and otherwise
// connects the selection. The runtime comes by value because a coroutine's arguments must last
// across its waits.
QCoro::Task<void> ConnectScreenState::_onOrbTap(VpnRuntime runtime) {
    std::shared_ptr<ConnectGate> gate = parts_.gate;
    if (runtime.status == VpnState::connected || runtime.status == VpnState::connecting ||
        runtime.reconnecting) {
        auto stopping = gate->disconnectWithAds();
        co_await stopping;
        co_return;
    }
    if (runtime.status == VpnState::disconnecting) {
        // With the tunnel already going down, only a job still held by the gate is left to stop.
        // An idle gate makes the tap do nothing.
        if (gate->busy()) {
            auto stopping = gate->disconnectWithAds();
            co_await stopping;
        }
        co_return;
    }
    // An automatic pick is stored only when nothing was stored before.
    const bool store = !(_autoChosen && !_savedKey.isEmpty());
    // store is false only when the pick was automatic and a choice is already saved, so connecting
    // to a stand-by pick does not overwrite what the user chose before.
    if (const std::optional<ConfigGroup> group = _autoGroup()) {
        if (store) _persistSelection(_selectedKey);
        auto connecting = _connectAuto(*group);
        co_await connecting;
        co_return;
    }
    const std::optional<SelectedRow> row = _selectedConfig();
    dbg::print(u"connect", QStringLiteral("orb: %1 free=%2")
                               .arg(row ? row->entry.remark : QStringLiteral("<none>"))
                               .arg(row && row->isFree ? QStringLiteral("true") : QStringLiteral("false")));
    // Nothing can be connected, so the tap offers to add a configuration instead.
    if (!row) {
        Q_EMIT addSheetRequested();
        co_return;
    }
    // Has to come before the connection starts, because the outcome of connecting does not affect
    // which row was chosen.
    if (store) _persistSelection(row->entry.uri);
    ConfigEntry entry = row->entry;
    if (row->isFree) {
        auto connecting = gate->connectFree(std::move(entry));
        co_await connecting;
    } else {
        auto connecting = gate->connectWithAds(std::move(entry), false);
        co_await connecting;
    }
}

// Selects and stores the row in any case, but connects only when a tunnel is live, as a switch to
// the new row. With no tunnel, the user still has to press the orb.
void ConnectScreenState::_onConfigTap(PingedConfig row, bool free) {
    const QString uri = row.entry.uri;
    _selectedKey = uri;
    _persistSelection(uri);
    requestRebuild();
    const VpnRuntime runtime = parts_.runtime();
    std::shared_ptr<ConnectGate> gate = parts_.gate;
    if (!_tunnelLive(runtime)) return;
    // A job in the gate is newer than the active link, so it is compared first. An automatic
    // connection has no active link; target is then empty and the tap does switch.
    const std::optional<QString> target = gate->busy() ? gate->pendingUri() : runtime.activeUri;
    if (target && connKey(*target) == connKey(uri)) return;
    ConfigEntry entry{row.entry.remark, uri};
    // A link from the user's own lists still takes the free path when the gate knows it as a free
    // one.
    if (!free && !gate->isFreeUri(uri)) {
        gate->connectWithAds(std::move(entry), false);
    } else {
        gate->connectFree(std::move(entry));
    }
}

void ConnectScreenState::_activateRow(PingedConfig row, bool free) {
    if (ConfigParser::isInfoUri(row.entry.uri)) return;
    // Read before the tap. On a live tunnel _onConfigTap() has already made the switch, and an orb
    // tap after it would stop the tunnel.
    const bool live = _tunnelLive(parts_.runtime());
    _onConfigTap(row, free);
    if (!live) _onOrbTap(parts_.runtime());
}

void ConnectScreenState::_onAutoTap(ConfigGroup group) {
    const QString key = kAutoPrefix + group.id;
    _selectedKey = key;
    _persistSelection(key);
    requestRebuild();
    const VpnRuntime runtime = parts_.runtime();
    const bool live = _tunnelLive(runtime);
    const QString label = _autoLabel(group);
    bool alreadyOn = false;
    // The gate's pending job, if there is one, decides; otherwise the running tunnel does. Both
    // tests need the label and the links to match the group, as a label alone could belong to
    // another group.
    if (const std::optional<ConnectGate::PendingBest> job = parts_.gate->pendingBest()) {
        std::vector<QString> uris;
        for (const ConfigEntry& e : job->entries) uris.push_back(e.uri);
        alreadyOn = job->remark == label && _inGroup(group, uris);
    } else {
        std::vector<QString> uris;
        for (const ConfigEntry& e : parts_.liveMembers()) uris.push_back(e.uri);
        alreadyOn = !runtime.activeUri && runtime.activeRemark == label && _inGroup(group, uris);
    }
    // Tapping the automatic choice that is already running or pending leaves it as it is.
    if (live && !alreadyOn) _connectAuto(std::move(group));
}

void ConnectScreenState::_onAutoConnect(ConfigGroup group) {
    _onAutoTap(group);
    const VpnRuntime runtime = parts_.runtime();
    // The orb tap would stop a tunnel that is up, so it is used only to start one from rest.
    if (!busyState(runtime.status) && !runtime.reconnecting) _onOrbTap(runtime);
}

QCoro::Task<void> ConnectScreenState::_connectAuto(ConfigGroup group) {
    std::vector<ConfigEntry> candidates = _autoCandidates(group);
    // Stalled rows are taken into account when candidates are picked, so a group that has rows may
    // still yield none; the user then gets a toast and no connection is tried.
    if (candidates.empty()) {
        _toast(QStringLiteral("noReachableConfigs"), parts_.strings().t("noReachableConfigs"), 1700,
               QStringLiteral("error"));
        co_return;
    }
    std::shared_ptr<ConnectGate> gate = parts_.gate;
    auto connecting = gate->connectBestWithAds(std::move(candidates), _autoLabel(group));
    co_await connecting;
}

QCoro::Task<void> ConnectScreenState::_consumeQuickConnect() {
    ProviderContainer* c = parts_.container;
    if (!mounted_ || !c->get(quickConnectRequestProvider)) co_return;
    // Cleared before the first wait, so a second caller returns above instead of starting a
    // parallel run.
    c->set(quickConnectRequestProvider, false);
    QPointer<ConnectScreenState> self(this);
    const std::chrono::milliseconds every = parts_.quickPollEvery;
    const int polls = parts_.quickPolls;
    const int freeWait = parts_.quickFreeWaitPolls;
    // Waits for the saved selection to be restored and to resolve to a row or group. From round
    // freeWait on, it stops waiting as soon as the free list is not loading: with a value of 3,
    // the fourth check is the first that may end this way.
    for (int i = 0; i < polls; ++i) {
        if (!self || !self->mounted_) co_return;
        if (_selectionRestored && (_autoGroup() || _selectedConfig())) break;
        if (i >= freeWait && !configs_.freeLoading) break;
        auto pause = QCoro::sleepFor(every);
        co_await pause;
    }
    if (!self || !self->mounted_) co_return;
    // Read anew after the wait: if a tunnel came up meanwhile, the orb tap below would stop it.
    const VpnRuntime runtime = parts_.runtime();
    if (busyState(runtime.status) || runtime.reconnecting) co_return;
    dbg::print(u"quick", QStringLiteral("tile/shortcut connect"));
    auto tapping = _onOrbTap(runtime);
    co_await tapping;
}

void ConnectScreenState::_consumeOpenAddRequest() {
    ProviderContainer* c = parts_.container;
    if (!mounted_ || !c->get(openAddSheetOnHomeProvider)) return;
    c->set(openAddSheetOnHomeProvider, false);
    // The task starts at once and runs on without being awaited; this function does not wait for
    // the sheet to close.
    auto opening = _openAddSheet();
    Q_UNUSED(opening);
}

QCoro::Task<void> ConnectScreenState::_openAddSheet(std::optional<QString> groupId, bool manual,
                                                    std::optional<QString> prefill, bool pointer) {
    QPointer<ConnectScreenState> self(this);
    // A copy, so the closures stay valid through the waits even if the screen goes away.
    const AddSheetLinks links = parts_.addSheet;
    if (!links.show) {
        Q_EMIT addSheetRequested();
        co_return;
    }
    // The sheet reports nothing back here. What was added is found by comparing the ids and the
    // imported count before and after.
    const QStringList before = links.subscriptionIds ? links.subscriptionIds() : QStringList();
    const int countBefore = links.importedCount ? links.importedCount() : 0;
    AddSheetRequest request;
    request.screen = parent();
    if (desktop_ && pointer) {
        request.asDialog = true;
        request.manual = manual;
        request.prefill = prefill;
    } else {
        request.groupId = groupId;
        request.prefill = prefill;
    }
    co_await links.show(request);
    if (!self || !self->mounted_) co_return;
    QStringList added;
    const QStringList now = links.subscriptionIds ? links.subscriptionIds() : QStringList();
    for (const QString& id : now)
        if (!before.contains(id)) added.append(id);
    const QSet<QString> live = links.liveAddedSubIds ? links.liveAddedSubIds() : QSet<QString>();
    QSet<QString> pending;
    // Example: "a" existed before, "b" and "c" are new, and "b" is among the live ones. Then added
    // is b and c, pending is c alone, so the subscriptions tab opens and only "c" is pinged.
    for (const QString& id : added)
        if (!live.contains(id)) pending.insert(id);
    if (!added.isEmpty()) self->_pendingSubPage = QStringLiteral("sub_") + added.first();
    if (!added.isEmpty() && pending.isEmpty()) {
        self->_jumpToTab(Tab::subs);
    } else if (pending.isEmpty()) {
        // No new subscription, but a different imported count means that configurations came in,
        // so that section is shown and refreshed.
        if (links.importedCount && links.importedCount() != countBefore) {
            self->_jumpToTab(Tab::imported);
            if (self->parts_.softRefresh) self->parts_.softRefresh();
        }
    } else {
        self->_jumpToTab(Tab::subs);
        if (links.pingNewSubs) co_await links.pingNewSubs(pending);
    }
}

void ConnectScreenState::_setCurrentTab(Tab tab) {
    _currentTab = tab;
    // An explicit move ends the wait for the free tab, which would otherwise pull the user back
    // when its list arrives.
    _wantFreeTab = false;
    _exitSelection();
    if (desktop_) {
        // The reverse of the mapping in start(); the two must stay in step.
        const int index = tab == Tab::free ? 0 : tab == Tab::imported ? 2 : 1;
        parts_.settings->setLastConnectTabIndex(index);
    }
    if (tab == Tab::subs && parts_.softRefresh) parts_.softRefresh();
    requestRebuild();
}

void ConnectScreenState::_goSection(Tab tab) {
    if (!mounted_) return;
    if (!_tabs) {
        _currentTab = tab;
        return;
    }
    if (std::find(_tabs->begin(), _tabs->end(), tab) == _tabs->end()) return;  // home: never shown
    if (tab == _currentTab) return;
    _setCurrentTab(tab);
}

void ConnectScreenState::_jumpToTab(Tab tab) {
    if (!mounted_) return;
    if (desktop_) {
        if (_tabs && std::find(_tabs->begin(), _tabs->end(), tab) != _tabs->end() && tab != _currentTab)
            _setCurrentTab(tab);
        return;
    }
    if (tab == Tab::imported) _pendingSubPage = QStringLiteral("imported");
    ProviderContainer* c = parts_.container;
    // In portrait the move goes through the app's navigation, whose signal brings it back to
    // _onDashboardTab(). When that tab is already open no change would be signalled, so a rebuild
    // is asked for directly.
    if (c->get(dashboardTabProvider) != NavTab::subs) {
        c->set(dashboardTabProvider, NavTab::subs);
    } else {
        requestRebuild();
    }
}

void ConnectScreenState::_onDashboardTab() {
    const std::optional<Tab> kind = _kindForNav(parts_.container->get(dashboardTabProvider));
    if (kind) _goSection(*kind);
}

// The connection's changes: the error and no-internet toasts, then a rebuild.
void ConnectScreenState::_onRuntimeChanged() {
    if (!mounted_) return;
    const VpnRuntime before = heard_;
    const VpnRuntime now = parts_.runtime();
    heard_ = now;
    // Speaks up on entering the error state or when one error replaces another, not each time the
    // same error is reported again. Missing OpenVPN credentials raise no toast here.
    if (now.status == VpnState::error && (before.status != VpnState::error || before.error != now.error) &&
        now.error != QStringLiteral("openVpnNeedsCredentials")) {
        _toast(now.error.value_or(QString()), resolveVpnError(parts_.strings(), now.error), 3200,
               QStringLiteral("error"));
    }
    const auto noInternet = [](const VpnRuntime& r) {
        // Compares with an explicit false: an empty internetOk means the check has no answer yet
        // and must not count as no internet.
        return r.status == VpnState::connected && r.internetOk == std::optional<bool>(false);
    };
    if (noInternet(now) && !noInternet(before)) {
        _toast(QStringLiteral("noInternetWarning"), parts_.strings().t("noInternetWarning"), 3600,
               QStringLiteral("noNetwork"));
    }
    requestRebuild();
}

void ConnectScreenState::_toast(const QString& key, const QString& text, int durationMs,
                                const QString& icon) {
    if (mounted_) Q_EMIT toastRequested(key, text, durationMs, icon);
}

// Automatic-choice watch

void ConnectScreenState::_watchAutoPick(const std::optional<ConfigGroup>& group) {
    if (!group) {
        _autoPickTimer.stop();
        _autoPickGroupId.reset();
        _autoPick.reset();
        return;
    }
    // Each rebuild calls this, so a watch already running for the same group is left alone;
    // restarting it would push the next tick back every time.
    if (_autoPickGroupId == group->id && _autoPickTimer.isActive()) return;
    _autoPick.reset();
    _autoPickTimer.stop();
    _autoPickGroupId = group->id;
    // Removes the link to the previous group, whose handler would otherwise fire on each tick as
    // well.
    _autoPickTimer.disconnect(this);
    _autoPickTimer.setInterval(parts_.autoPickEvery);
    const QString id = group->id;
    connect(&_autoPickTimer, &QTimer::timeout, this, [this, id] {
        if (std::optional<ConfigGroup> g = _groupById(id)) _refreshAutoPick(std::move(*g));
    });
    _autoPickTimer.start();
    // Gives the first answer without waiting a whole interval. It is queued because this runs
    // inside a rebuild, and the id is checked again in case the watch has moved on by then.
    QTimer::singleShot(0, this, [this, id] {
        if (!mounted_ || _autoPickGroupId != id) return;
        if (std::optional<ConfigGroup> g = _groupById(id)) _refreshAutoPick(std::move(*g));
    });
}

QCoro::Task<void> ConnectScreenState::_refreshAutoPick(ConfigGroup group) {
    // With the app hidden, nobody sees the pick, so the core is not asked.
    if (!mounted_ || (parts_.appShown && !parts_.appShown())) co_return;
    const VpnRuntime runtime = parts_.runtime();
    const QString label = _autoLabel(group);
    if (runtime.status == VpnState::connected && !runtime.activeUri && runtime.activeRemark == label) {
        QPointer<ConnectScreenState> self(this);
        // The local copy keeps the function alive while its coroutine is suspended.
        std::function<QCoro::Task<std::optional<QString>>()> ask = parts_.urltestNow;
        auto asking = ask();
        const std::optional<QString> answer = co_await asking;
        if (!self || !self->mounted_) co_return;
        const std::optional<ConfigEntry> entry =
            autoPickEntry(parts_.liveMembers(), answer, configs_, group.id);
        const bool same = entry.has_value() == _autoPick.has_value() &&
                          (!entry || (entry->uri == _autoPick->uri && entry->remark == _autoPick->remark));
        // An unchanged pick costs no rebuild; otherwise each tick would cause one.
        if (same) co_return;
        _autoPick = entry;
        requestRebuild();
        co_return;
    }
    // The tunnel is no longer this group's automatic connection, so the old pick would name the
    // wrong row.
    if (_autoPick && mounted_) {
        _autoPick.reset();
        requestRebuild();
    }
}

// Gestures

void ConnectScreenState::pointerDown() { ++_pointersDown; }

void ConnectScreenState::pointerUp() {
    // Never drops below zero: an unmatched release would otherwise cancel out the next press, and
    // the rows could move under a finger.
    _pointersDown = std::max(0, _pointersDown - 1);
    if (header_) header_->pointerUp();
    _releaseResortIfIdle();
}

void ConnectScreenState::pointerCancel() {
    _pointersDown = std::max(0, _pointersDown - 1);
    _releaseResortIfIdle();
}

void ConnectScreenState::scrollStarted() { _scrolling = true; }

void ConnectScreenState::scrollEnded() {
    _scrolling = false;
    // Queued, so a scroll that starts again within the same turn still holds the order.
    QMetaObject::invokeMethod(
        this, [this] { _releaseResortIfIdle(); }, Qt::QueuedConnection);
}

void ConnectScreenState::_releaseResortIfIdle() {
    // Every condition that held the order back must be gone; the last one to end brings the
    // rebuild.
    if (!_resortHeld || _pointersDown > 0 || _scrolling || !mounted_) return;
    _resortHeld = false;
    // The order held back can move thousands of rows: after a frame, as during the scroll.
    _queueRebuild(true);
}

// Multi-selection

void ConnectScreenState::_beginSelection(Tab tab, const QString& groupId, const QString& uri) {
    // A list scrolled past its toolbar shows the bar in the sticky band instead.
    std::optional<double> offset;
    // Without a header, as on the desktop, the rules get no offset and a distance of zero.
    double distance = 0;
    if (header_) {
        const std::optional<PageScroll> page = header_->page(header_->activeKey());
        if (page && page->attached) offset = page->offset;
        distance = header_->layers().distance;
    }
    selectionBarInline = SelectionBarRules::startsInline(offset, distance);
    selectingTab = tab;
    // Replaces whatever was ticked before, so a new selection starts with exactly one row.
    multiSelection.select(groupId, uri);
    requestRebuild();
}

void ConnectScreenState::_toggleSelected(const QString& groupId, const QString& uri) {
    multiSelection.toggle(groupId, uri);
    // Unticking the last row also leaves selection mode.
    if (multiSelection.isEmpty()) selectingTab.reset();
    requestRebuild();
}

void ConnectScreenState::_exitSelection() {
    // Page and tab changes call this whether or not anything is selected, so the idle case must
    // not cost a rebuild.
    if (!selectingTab && multiSelection.isEmpty()) return;
    selectingTab.reset();
    multiSelection.clear();
    requestRebuild();
}

void ConnectScreenState::_followEdit(const QString& oldLink, const QString& newLink) {
    // An automatic choice names a group, never a link.
    if (!mounted_ || !_selectedKey || _selectedKey->startsWith(kAutoPrefix)) return;
    // Compared by connection key rather than by text, so the selection follows the edit even if
    // the two links are written differently. Without this step the selected key would point to a
    // link that is gone.
    if (connKey(*_selectedKey) != connKey(oldLink)) return;
    _selectedKey = newLink;
    _persistSelection(newLink);
    requestRebuild();
}

// For the forms

const PingedConfig* ConnectScreenState::_rowOf(const QString& groupId, const QString& uri) const {
    // The result points into configs_ and lasts only until the next rebuild replaces the lists,
    // which is why the tap methods take the row by value.
    const auto find = [&](const std::vector<PingedConfig>& rows) -> const PingedConfig* {
        for (const PingedConfig& r : rows) {
            if (r.entry.uri == uri) return &r;
        }
        return nullptr;
    };
    if (groupId == QLatin1String("free")) return find(configs_.freeConfigs);
    if (groupId == QLatin1String("imported")) return find(configs_.importedConfigs);
    for (const ConfigGroup& g : configs_.groups) {
        if (g.id == groupId) return find(g.configs);
    }
    return nullptr;
}

void ConnectScreenState::tapOrb() {
    if (mounted_ && started_) _onOrbTap(runtime_);
}

void ConnectScreenState::tapRow(const QString& groupId, const QString& uri) {
    if (!mounted_ || !started_) return;
    if (const PingedConfig* row = _rowOf(groupId, uri)) _onConfigTap(*row, groupId == QLatin1String("free"));
}

void ConnectScreenState::activateRow(const QString& groupId, const QString& uri) {
    if (!mounted_ || !started_) return;
    if (const PingedConfig* row = _rowOf(groupId, uri)) _activateRow(*row, groupId == QLatin1String("free"));
}

void ConnectScreenState::tapAuto(const QString& groupId) {
    if (!mounted_ || !started_) return;
    if (std::optional<ConfigGroup> g = _groupById(groupId)) _onAutoConnect(std::move(*g));
}

void ConnectScreenState::connectBest(const QString& groupId) {
    if (!mounted_ || !started_) return;
    // Unlike tapAuto(), this connects to the group without changing or storing the selection.
    if (std::optional<ConfigGroup> g = _groupById(groupId)) _connectAuto(std::move(*g));
}

void ConnectScreenState::goSection(const QString& tab) {
    if (const std::optional<Tab> t = tabNamed(tab)) _goSection(*t);
}

void ConnectScreenState::jumpToTab(const QString& tab) {
    if (const std::optional<Tab> t = tabNamed(tab)) _jumpToTab(*t);
}

QVariantList ConnectScreenState::tabItems() const {
    QVariantList items;
    // The tabs are unknown until the first rebuild, so the list is empty up to then.
    if (!_tabs || !parts_.strings) return items;
    const Strings texts = parts_.strings();
    for (Tab t : *_tabs) {
        const char* key = t == Tab::free       ? "tabFreeOnes"
                          : t == Tab::imported ? "tabUserConfigs"
                                               : "tabUserSubs";
        items.append(
            QVariantMap{{QStringLiteral("key"), tabName(t)}, {QStringLiteral("label"), texts.t(key)}});
    }
    return items;
}

int ConnectScreenState::currentTabIndex() const {
    if (!_tabs) return 0;
    const auto it = std::find(_tabs->begin(), _tabs->end(), _currentTab);
    // Falls back to the first tab, so a view always gets an index it can use.
    return it == _tabs->end() ? 0 : int(it - _tabs->begin());
}

QVariantList ConnectScreenState::sectionGroups() const {
    QVariantList models;
    if (_currentTab != Tab::subs) return models;
    for (const ConfigGroup& g : configs_.groups) {
        // Groups of other kinds have models too but no place in this section.
        if (g.kind != GroupKind::customSub) continue;
        if (GroupRowsModel* m = groupModel(g.id)) models.append(QVariant::fromValue(m));
    }
    return models;
}

QVariantList ConnectScreenState::pages() const {
    QVariantList out;
    if (!parts_.strings) return out;
    const Strings texts = parts_.strings();
    for (const QString& id : _subPageIds) {
        QString label;
        if (id == QLatin1String("free")) {
            label = texts.t("freeConfigGroupName");
        } else if (id == QLatin1String("imported")) {
            label = texts.t("navConfigs");
        } else if (const std::optional<ConfigGroup> g = _groupById(id)) {
            label = g->name;
        }
        QObject* rows = pageRows(id);
        out.append(QVariantMap{{QStringLiteral("id"), id},
                               {QStringLiteral("label"), label},
                               {QStringLiteral("rows"), rows ? QVariant::fromValue(rows) : QVariant()}});
    }
    return out;
}

QString ConnectScreenState::orbLabel() const {
    // The tunnel names the orb only while it fully works. With DNS only, a reconnect or no
    // internet, the label falls back to the selected row, then to the automatic group, and at last
    // to an empty string.
    if (runtime_.status == VpnState::connected && !runtime_.dnsOnly && !runtime_.reconnecting &&
        runtime_.internetOk != std::optional<bool>(false)) {
        // An automatic connection shows the member in use once it is known; until then the remark
        // below, the group's label, stands in.
        if (!runtime_.activeUri && _autoPick) return _autoPick->remark;
        if (runtime_.activeRemark && !runtime_.activeRemark->isEmpty()) return *runtime_.activeRemark;
    }
    if (const std::optional<SelectedRow> row = _selectedConfig()) return row->entry.remark;
    if (const std::optional<ConfigGroup> g = _autoGroup()) return _autoLabel(*g);
    return QString();
}

QStringList ConnectScreenState::tabNames() const {
    QStringList names;
    if (_tabs) {
        for (Tab t : *_tabs) names.append(tabName(t));
    }
    return names;
}

}  // namespace harlix
