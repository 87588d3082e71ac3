#pragma once

#include "core/l10n/strings.h"
#include "core/providers/provider_container.h"
#include "core/state/notifier.h"
#include "features/configs/config_group.h"
#include "features/configs/configs_state.h"
#include "features/configs/custom_config.h"
#include "features/connect/connect_gate.h"
#include "features/connect/selected_connect.h"
#include "features/vpn/connect/hero_header.h"
#include "features/vpn/connect/section_strip_model.h"
#include "features/vpn/vpn_runtime.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace harlix {

class GroupRowsModel;
class ResortPacer;
class ImportedRowsModel;
class PortraitHeader;
class SubPager;
class RowLinkFacts;
class SettingsController;
enum class NavTab;

// How the add sheet is to be shown: the desktop dialog (no group) or the bottom sheet (never in
// manual entry).
struct AddSheetRequest {
    bool asDialog = false;
    bool manual = false;
    std::optional<QString> groupId = std::nullopt;
    std::optional<QString> prefill = std::nullopt;
    QPointer<QObject> screen;  // the screen's item the sheet opens over
};

// How the app shows the add sheet. The sheet lives above this room, so it plugs its showing in
// here; without one the screen only signals.
using AddSheetShowHook = QCoro::Task<void> (*)(ProviderContainer&, AddSheetRequest);
void plugAddSheetShow(AddSheetShowHook hook);

// What opening the add sheet reads and drives; the host that can show the sheet fills `show`.
struct AddSheetLinks {
    // Shows the sheet and completes once it closed; without it the screen only signals.
    std::function<QCoro::Task<void>(AddSheetRequest)> show;
    std::function<QStringList()> subscriptionIds;  // in the list's order
    std::function<int()> importedCount;
    std::function<QSet<QString>()> liveAddedSubIds;
    std::function<QCoro::Task<void>(QSet<QString>)> pingNewSubs;
};

// Everything the connect screen reads and drives; `connectScreenPartsOf` builds the app's from a
// container, a test hands in its own. Periods are settable for tests.
struct ConnectScreenParts {
    // The app-wide values: the published choice, the quick-connect flag, the dashboard's tab and
    // the add-sheet request. Must outlive the state.
    ProviderContainer* container = nullptr;
    std::shared_ptr<SettingsController> settings;
    std::function<ConfigsState()> configs;
    std::shared_ptr<NotifierBase> configsChanges;
    std::function<VpnRuntime()> runtime;
    // Announces a change of the connection's shape (not of its traffic counters).
    std::shared_ptr<NotifierBase> runtimeChanges;
    std::shared_ptr<ConnectGate> gate;
    std::function<std::vector<ConfigEntry>()> liveMembers;
    // The engine's pick in a best-of connection ("node_" + index), or none.
    std::function<QCoro::Task<std::optional<QString>>()> urltestNow;
    // False while the app's lifecycle is paused or hidden.
    std::function<bool()> appShown;
    std::function<Strings()> strings;
    // Entering the subscriptions: the lists refresh without measuring; may be none.
    std::function<void()> softRefresh;
    // The free block's "retry"; may be none.
    std::function<void()> pingFreeAll;
    // The imported store (its groups name the imported page's sections) and its changes; may be
    // none, then the page has no groups.
    std::function<ImportedState()> imported;
    std::shared_ptr<NotifierBase> importedChanges;
    // The imported page's "Ping test" and its cancel; may be none.
    std::function<void(std::vector<RowTarget>)> pingTargets;
    std::function<void()> cancelRefresh;
    // A drop on the imported page: the store's reorder within a group, then the lists' order.
    std::function<void(QString groupId, int from, int to)> reorderImported;
    AddSheetLinks addSheet;
    std::chrono::milliseconds quickPollEvery{250};
    int quickPolls = 120;
    int quickFreeWaitPolls = 40;  // after these, a free list that is not loading ends the wait
    std::chrono::milliseconds autoPickEvery{5000};
};

ConnectScreenParts connectScreenPartsOf(ProviderContainer& container);

// What a ConnectScreenState made by QML runs on: connectScreenPartsOf the container it is read
// from (AppScope's), unless overridden.
extern ObjectProvider<const ConnectScreenParts> connectScreenPartsProvider;

// The row a selection key names: found under a group id ("free", "imported" or a group's id).
struct SelectedRow {
    ConfigEntry entry;
    QString groupId;
    bool isFree = false;
};

// The multi-selection: keys scope + U+0000 + link, in insertion order.
class ConfigSelection {
public:
    static QString keyFor(const QString& scope, const QString& link);
    bool contains(const QString& scope, const QString& link) const;
    bool isEmpty() const { return keys_.isEmpty(); }
    void clear() { keys_.clear(); }
    void select(const QString& scope, const QString& link);
    // True when the key was added, false when it was removed.
    bool toggle(const QString& scope, const QString& link);
    void retainAll(const QSet<QString>& keys);
    const QStringList& keys() const { return keys_; }

private:
    QStringList keys_;
};

// The connect screen's one state, shared by its desktop and portrait forms: the tabs, the connect
// selection and its restore, the taps, the published choice, the automatic-choice watch and the
// multi-selection. `rebuild` runs once per event-loop turn after what it watches changed; the
// steps "after the frame" run in a queued call after it.
class ConnectScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("features/vpn/connect/group_rows_model.h")
    Q_MOC_INCLUDE("features/vpn/connect/imported_rows_model.h")
    Q_MOC_INCLUDE("features/vpn/connect/portrait_header.h")
    Q_PROPERTY(bool desktop READ desktop WRITE setDesktop NOTIFY changed REQUIRED)
    Q_PROPERTY(QStringList tabs READ tabNames NOTIFY changed)
    Q_PROPERTY(QString currentTab READ currentTabName NOTIFY changed)
    Q_PROPERTY(QStringList subPageIds READ subPageIds NOTIFY changed)
    Q_PROPERTY(QString selectedKey READ selectedKeyText NOTIFY changed)
    Q_PROPERTY(bool connected READ connectedFlag NOTIFY changed)
    Q_PROPERTY(QString autoPickRemark READ autoPickRemark NOTIFY changed)
    Q_PROPERTY(QString selectingTab READ selectingTabName NOTIFY changed)
    Q_PROPERTY(QStringList groupIds READ groupIds NOTIFY changed)
    // For the forms: the tabs as {key, label}, the current one's index, the current section's
    // group models, the portrait pages as {id, label, rows} and the orb's label.
    Q_PROPERTY(QVariantList tabItems READ tabItems NOTIFY changed)
    Q_PROPERTY(int currentTabIndex READ currentTabIndex NOTIFY changed)
    Q_PROPERTY(QVariantList sectionGroups READ sectionGroups NOTIFY changed)
    Q_PROPERTY(QVariantList pages READ pages NOTIFY changed)
    Q_PROPERTY(QString orbLabel READ orbLabel NOTIFY changed)
    // The portrait header; null on the desktop and before start.
    Q_PROPERTY(harlix::PortraitHeader* header READ header NOTIFY changed)
    Q_PROPERTY(harlix::ImportedRowsModel* importedRows READ importedModel CONSTANT)
    // A portrait form draws this state's group and imported rows; a desktop state builds them
    // only while one is shown over it.
    Q_PROPERTY(bool portraitShown READ portraitShown WRITE setPortraitShown NOTIFY changed)
    // The form's item. While one of its lists moves, frames come one after another, and a
    // rebuild asked for meanwhile waits for the frame that is out: its work then falls in the
    // idle time before the next frame instead of delaying it.
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)

public:
    enum class Tab { home, free, subs, imported };
    Q_ENUM(Tab)

    explicit ConnectScreenState(QObject* parent = nullptr);
    ConnectScreenState(ConnectScreenParts parts, bool desktop, QObject* parent = nullptr);
    ~ConnectScreenState() override;

    // Starts the state: the stored tab, the restore of the selection, the first build.
    void start();
    // Teardown: timers first; nothing runs after it.
    void dispose();
    bool mounted() const { return mounted_; }

    void classBegin() override {}
    void componentComplete() override;

    bool desktop() const { return desktop_; }
    void setDesktop(bool desktop);
    bool portraitShown() const { return portraitShown_; }
    // Shown: the rows are built at once, not at the next rebuild.
    void setPortraitShown(bool shown);
    QQuickItem* view() const { return view_; }
    void setView(QQuickItem* view);
    // Whether rebuilds make the group and imported rows: always in portrait, on the desktop
    // while a portrait form is shown.
    bool buildsPortraitRows() const { return !desktop_ || portraitShown_; }

    static QString tabName(Tab tab);
    static std::optional<Tab> tabNamed(const QString& name);

    // Asks for a rebuild in this event-loop turn's end (while a list moves, after the frame that
    // is out); many asks make one.
    void requestRebuild();
    void rebuild();
    // A rebuild or after-frame step is still to run.
    bool pending() const { return rebuildQueued_ || afterFrameQueued_; }

    // Taps.
    QCoro::Task<void> _onOrbTap(VpnRuntime runtime);
    void _onConfigTap(PingedConfig row, bool free);
    void _activateRow(PingedConfig row, bool free);
    void _onAutoTap(ConfigGroup group);
    void _onAutoConnect(ConfigGroup group);
    QCoro::Task<void> _connectAuto(ConfigGroup group);
    QCoro::Task<void> _consumeQuickConnect();
    void _consumeOpenAddRequest();
    // Opens the add sheet in the form the layout asks (`pointer`: the desktop is driven by a
    // pointer), then lands on the tab where the new items are.
    QCoro::Task<void> _openAddSheet(std::optional<QString> groupId = std::nullopt, bool manual = false,
                                    std::optional<QString> prefill = std::nullopt, bool pointer = true);
    void _jumpToTab(Tab tab);
    void _goSection(Tab tab);
    bool _tunnelLive(const VpnRuntime& runtime) const;

    // For the forms: rows by group id ("free", "imported" or a group's id) and link.
    Q_INVOKABLE void tapOrb();
    Q_INVOKABLE void tapRow(const QString& groupId, const QString& uri);
    Q_INVOKABLE void activateRow(const QString& groupId, const QString& uri);
    Q_INVOKABLE void tapAuto(const QString& groupId);
    // The no-internet line's "a better server": a best-of connect of the group.
    Q_INVOKABLE void connectBest(const QString& groupId);
    Q_INVOKABLE void toggleCollapsed(const QString& sectionKey) { _toggleCollapsed(sectionKey); }
    Q_INVOKABLE void goSection(const QString& tab);
    Q_INVOKABLE void jumpToTab(const QString& tab);
    Q_INVOKABLE void pointerDown();
    Q_INVOKABLE void pointerUp();
    Q_INVOKABLE void pointerCancel();
    Q_INVOKABLE void scrollStarted();
    Q_INVOKABLE void scrollEnded();

    // A group's rows as the last rebuild left them; null for a group not in the lists.
    Q_INVOKABLE harlix::GroupRowsModel* groupModel(const QString& groupId) const;
    // The imported page's rows; lives as long as the state.
    harlix::ImportedRowsModel* importedModel() const { return importedModel_.get(); }
    // The rows a page draws: a group's, or the imported ones for "imported"; null for none.
    QObject* pageRows(const QString& pageId) const;
    // The imported page's "Ping test": every imported row in the list's order, or the cancel.
    Q_INVOKABLE void pingImported();
    Q_INVOKABLE void cancelPing();
    // A row of the imported page dragged by its handle `steps` rows down (negative: up) within
    // its section; rows without a handle and moves to nowhere do nothing.
    Q_INVOKABLE void moveImported(const QString& rowKey, int steps);
    QStringList groupIds() const { return groupOrder_; }
    QVariantList tabItems() const;
    int currentTabIndex() const;
    QVariantList sectionGroups() const;
    QVariantList pages() const;
    QString orbLabel() const;
    void _toggleCollapsed(const QString& key);
    // The blocks placed around the lists (both forms): descriptions the looks draw.
    Q_INVOKABLE QVariantMap freeSegment() const;
    Q_INVOKABLE QVariantMap emptyTabInline(const QString& text) const;
    Q_INVOKABLE QVariantMap importedEmpty() const;
    // An information row of a group ("free", "imported" or a group's id); empty when not found.
    Q_INVOKABLE QVariantMap infoLine(const QString& groupId, const QString& uri, const QString& key) const;
    // The free block's "retry" and the empty imported page's "add".
    Q_INVOKABLE void retryFree();
    Q_INVOKABLE void addFromEmpty();

    // The portrait form: its header, its pager of sub-pages and the section strip.
    PortraitHeader* header() const { return header_.get(); }
    const SubPager* pager() const { return pager_.get(); }
    // The pager settled on a page (a swipe or a pill's move ended there).
    Q_INVOKABLE void swipeTo(int index);
    // A row's tap or long press on the portrait form (group id "free", "imported" or a group's):
    // toggles it while selecting, starts a selection, shows the hint of an information row or
    // taps it; "sheet" when the caller is to open the row's action sheet instead.
    Q_INVOKABLE QString pressRow(const QString& groupId, const QString& uri, bool longPress);
    // The pager's continuous position while its pages move.
    Q_INVOKABLE void setPagerValue(double v);
    HeroStatus heroStatus() const;
    // The texts in the screen's language.
    Strings texts() const { return parts_.strings ? parts_.strings() : Strings(QLocale::c()); }
    QString pillLabel() const;
    SectionStrip sectionStrip();
    bool _nothingToConnect() const;

    // The multi-selection.
    void _beginSelection(Tab tab, const QString& groupId, const QString& uri);
    void _toggleSelected(const QString& groupId, const QString& uri);
    void _exitSelection();
    // For the row, group and batch actions: a toast, and the selection following an edited link.
    void showToast(const QString& key, const QString& text, int durationMs, const QString& icon) {
        _toast(key, text, durationMs, icon);
    }
    void _followEdit(const QString& oldLink, const QString& newLink);

    // Reads.
    std::optional<SelectedRow> _selectedConfig() const;
    bool _inGroup(const ConfigGroup& group, const std::vector<QString>& uris) const;
    std::optional<ConfigGroup> _autoGroup() const;
    QString _autoLabel(const ConfigGroup& group) const;
    std::vector<ConfigEntry> _autoCandidates(const ConfigGroup& group) const;
    bool _freeVisible(const ConfigsState& state) const;
    static std::optional<Tab> _kindForNav(NavTab nav);
    QString _activeKey() const;

    const std::optional<QString>& selectedKey() const { return _selectedKey; }
    bool autoChosen() const { return _autoChosen; }
    bool selectionRestored() const { return _selectionRestored; }
    const QString& savedKey() const { return _savedKey; }
    const QString& savedGroup() const { return _savedGroup; }
    const std::optional<std::vector<Tab>>& tabs() const { return _tabs; }
    Tab currentTab() const { return _currentTab; }
    // The page the portrait form opens next ("sub_" + id or "imported"), if any.
    const std::optional<QString>& pendingSubPage() const { return _pendingSubPage; }
    const std::optional<ConfigEntry>& autoPick() const { return _autoPick; }
    const std::optional<Tab>& selectingTabValue() const { return selectingTab; }
    const ConfigSelection& selection() const { return multiSelection; }
    // Whether the portrait bar was last put in the page's toolbar (else in the sticky band).
    bool barInline() const { return selectionBarInline; }
    void setBarInline(bool inlined) { selectionBarInline = inlined; }
    // What the last after-frame step published (or found equal and left).
    const std::optional<SelectedConnect>& lastPublished() const { return lastPublished_; }
    bool groupByProtocol() const { return _groupByProtocol; }
    const QSet<QString>& collapsedSections() const { return _collapsedSections; }
    const ConnectScreenParts& parts() const { return parts_; }
    int pointersDown() const { return _pointersDown; }
    bool scrolling() const { return _scrolling; }
    bool resortHeld() const { return _resortHeld; }
    // A list drawn over this state (the desktop's) keeps an order that has changed: the hold's
    // end rebuilds, as for the state's own rows.
    void holdBackResort() { _resortHeld = true; }
    bool autoPickWatching() const { return _autoPickTimer.isActive(); }
    const ConfigsState& configsState() const { return configs_; }
    const VpnRuntime& runtimeDrawn() const { return runtime_; }
    int rebuilds() const { return rebuilds_; }
    // How many links the state's memo of link facts holds.
    qsizetype linksRemembered() const;

    QStringList tabNames() const;
    QString currentTabName() const { return tabName(_currentTab); }
    QStringList subPageIds() const { return _subPageIds; }
    QString selectedKeyText() const { return _selectedKey.value_or(QString()); }
    bool connectedFlag() const { return runtime_.status == VpnState::connected; }
    QString autoPickRemark() const { return _autoPick ? _autoPick->remark : QString(); }
    QString selectingTabName() const { return selectingTab ? tabName(*selectingTab) : QString(); }

Q_SIGNALS:
    void changed();
    // A toast by text key, its text, its duration and its icon ("error", "noNetwork" or empty).
    void toastRequested(const QString& key, const QString& text, int durationMs, const QString& icon);
    void addSheetRequested();
    void viewChanged();
    // After every rebuild: the groups' rows may have changed.
    void rebuilt();
    // "selection" or "medium".
    void hapticRequested(const QString& kind);

private:
    void _wire();
    QCoro::Task<void> _restoreSelection();
    void _persistSelection(const std::optional<QString>& key);
    void _syncTabs(const ConfigsState& state);
    void _syncSubPages(const ConfigsState& state);
    void _ensureSelection(const ConfigsState& state, const std::optional<QString>& activeUri, bool connected,
                          bool busy);
    void _syncSelection(const ConfigsState& state);
    void _watchAutoPick(const std::optional<ConfigGroup>& group);
    QCoro::Task<void> _refreshAutoPick(ConfigGroup group);
    void _releaseResortIfIdle();
    // `afterFrame`: while a window shows the form, after the frame that is out.
    void _queueRebuild(bool afterFrame);
    void _afterFrame();
    void _publish();
    void _onRuntimeChanged();
    void _onDashboardTab();
    void _setCurrentTab(Tab tab);
    void _toast(const QString& key, const QString& text, int durationMs, const QString& icon);
    const PingedConfig* _rowOf(const QString& groupId, const QString& uri) const;
    std::optional<ConfigGroup> _groupById(const QString& id) const;
    void _afterFrameCall(std::function<void()> step);
    void _updateGroupModels();
    void _updateImportedModel(const Strings& texts);
    void _portraitStart();
    void _portraitDispose();
    void _portraitRuntime(bool connected);
    void _portraitSync(const ConfigsState& state);
    void _subPageSettled(int index);

    ConnectScreenParts parts_;
    bool desktop_ = false;
    bool portraitShown_ = false;
    bool started_ = false;
    bool mounted_ = true;
    std::vector<QMetaObject::Connection> wires_;

    ConfigsState configs_;
    VpnRuntime runtime_;  // as the last rebuild drew it
    VpnRuntime heard_;    // as the last change told it, for the toasts
    bool firstFrameDone_ = false;

    // Selection.
    std::optional<QString> _selectedKey;
    QString _savedKey;
    QString _savedGroup;
    bool _autoChosen = false;
    bool _selectionRestored = false;

    // Tabs and pages.
    std::optional<std::vector<Tab>> _tabs;
    Tab _currentTab = Tab::subs;
    Tab _initialTab = Tab::subs;
    bool _wantFreeTab = false;
    QStringList _subPageIds;
    std::optional<QString> _pendingSubPage;

    // Multi-selection.
    std::optional<Tab> selectingTab;
    ConfigSelection multiSelection;
    bool selectionBarInline = true;

    bool _groupByProtocol = true;
    QSet<QString> _collapsedSections;
    std::map<QString, std::unique_ptr<GroupRowsModel>> groupModels_;
    QStringList groupOrder_;
    std::unique_ptr<RowLinkFacts> facts_;  // what each link is, kept across rebuilds
    std::unique_ptr<ImportedRowsModel> importedModel_;
    ImportedState importedStore_;

    // Automatic-choice watch.
    std::optional<ConfigEntry> _autoPick;
    std::optional<QString> _autoPickGroupId;
    QTimer _autoPickTimer;

    // Gestures.
    int _pointersDown = 0;
    bool _scrolling = false;
    bool _resortHeld = false;

    // Built in the last rebuild, published after it.
    std::optional<SelectedConnect> autoChoice_;
    std::optional<SelectedConnect> lastPublished_;
    std::vector<std::function<void()>> afterFrame_;
    bool rebuildQueued_ = false;
    bool afterFrameQueued_ = false;
    QPointer<QQuickItem> view_;
    std::unique_ptr<ResortPacer> rebuildPacer_;
    int rebuilds_ = 0;

    // Portrait only.
    std::unique_ptr<PortraitHeader> header_;
    std::unique_ptr<SubPager> pager_;
    std::unique_ptr<SectionStripModel> strip_;
};

}  // namespace harlix
