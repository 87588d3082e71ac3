#pragma once

#include "design/shell/shell_chrome.h"
#include "features/vpn/connect/connect_actions.h"
#include "features/vpn/connect/desktop/desktop_list_state.h"
#include "features/vpn/connect/group_rows_model_links.h"
#include "features/vpn/connect/held_order.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace harlix {

class ConnectScreenState;
class ProviderContainer;
class ResortPacer;

// What the list takes in from a paste or a drop. The add room above this one reads the clipboard
// and the files, so it plugs its readers in here; without them nothing is offered.
struct DesktopIntakePlug {
    QCoro::Task<QString> (*readPaste)() = nullptr;
    // None when a dropped file could not be read at all.
    QCoro::Task<std::optional<QString>> (*readDrop)(QList<QUrl> urls, QString text) = nullptr;
    bool (*usable)(const QString& text) = nullptr;
};
void plugDesktopIntake(DesktopIntakePlug plug);

// One entry of the add menu: its number (what choosing it runs) and its text key.
struct DesktopAddEntry {
    int n = 0;
    QString key;
    bool operator==(const DesktopAddEntry&) const = default;
};
// The add menu of a tab: paste and manual entry always; on the configs tab a new group, and
// managing them once one exists; elsewhere reordering once two subscriptions exist.
std::vector<DesktopAddEntry> desktopAddMenu(DesktopTab tab, bool importGroups, int subscriptions);

// The desktop list over the connect screen: its state and tab models fed from the screen's
// rebuilds and the stores, what a row's clicks, keys and menu run, the toolbar's texts, the add
// menu, a reorder's store calls and the paste and drop intake. The form only draws it.
class DesktopList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("features/vpn/connect/connect_screen_state.h")
    Q_PROPERTY(harlix::ConnectScreenState* screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(harlix::DesktopListState* list READ list CONSTANT)
    Q_PROPERTY(bool pointer READ pointer WRITE setPointer NOTIFY viewChanged)
    // The form's chrome: its input kind sets `pointer` and the selection bar's inset.
    Q_PROPERTY(harlix::ShellChrome chrome READ chrome WRITE setChrome NOTIFY viewChanged)
    Q_PROPERTY(double barInset READ barInset NOTIFY viewChanged)
    Q_PROPERTY(harlix::DesktopListModel* model READ model NOTIFY tabChanged)
    Q_PROPERTY(int tabIndex READ tabIndex NOTIFY tabChanged)
    Q_PROPERTY(QString tabName READ tabName NOTIFY tabChanged)
    Q_PROPERTY(QStringList tabLabels READ tabLabels NOTIFY tabChanged)
    // The tab switch's options: {value: index, label}.
    Q_PROPERTY(QVariantList tabOptions READ tabOptions NOTIFY tabChanged)
    // Counts changes of the texts' language; bindings of t() pass it so that they are read again.
    Q_PROPERTY(int textsRevision READ textsRevision NOTIFY tabChanged)
    Q_PROPERTY(QString sortTooltip READ sortTooltip NOTIFY viewChanged)
    Q_PROPERTY(bool refreshBusy READ refreshBusy NOTIFY viewChanged)
    Q_PROPERTY(QString refreshTooltip READ refreshTooltip NOTIFY viewChanged)
    Q_PROPERTY(bool addShown READ addShown NOTIFY tabChanged)
    Q_PROPERTY(bool reordering READ reordering NOTIFY viewChanged)
    Q_PROPERTY(bool selectionBar READ selectionBar NOTIFY viewChanged)

public:
    explicit DesktopList(QObject* parent = nullptr);
    ~DesktopList() override;

    ConnectScreenState* screen() const { return screen_; }
    void setScreen(ConnectScreenState* screen);
    DesktopListState* list() { return &list_; }
    bool pointer() const { return pointer_; }
    void setPointer(bool pointer);
    ShellChrome chrome() const { return chrome_; }
    void setChrome(const ShellChrome& chrome);
    double barInset() const { return chrome_.input() == ShellInput::remote ? 24 : 14; }
    DesktopListModel* model() { return &list_.model(list_.shownTab()); }
    int tabIndex() const;
    QString tabName() const;
    QStringList tabLabels() const;
    QVariantList tabOptions() const;
    QString sortTooltip() const;
    bool refreshBusy() const;
    QString refreshTooltip() const;
    bool addShown() const { return list_.shownTab() != DesktopTab::free; }
    bool reordering() const { return reordering_; }
    bool selectionBar() const;

    // The actions the menus and Delete run; without them the menus only signal.
    void setActions(ConnectActions actions) { actions_ = std::move(actions); }
    // The double-click clock, in ms; a test hands in its own.
    void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }

    Q_INVOKABLE QString t(const QString& key, int revision = 0) const;
    int textsRevision() const { return textsRevision_; }
    Q_INVOKABLE void goTab(int index);
    // A click with the event's modifiers, on the list's own clock.
    Q_INVOKABLE void clickRow(const QString& key, int modifiers);
    // A touch press and hold: the selection, or the sheet of a free row.
    Q_INVOKABLE void longPressRow(const QString& key);
    // A key while a row or the search field has the focus; whether it was taken.
    Q_INVOKABLE bool pressKey(int key, int modifiers, const QString& text);
    // `at` in window coordinates; a negative point (the button not laid out) asks for the sheet.
    Q_INVOKABLE void openRowMenu(QPointF at, const QString& key);
    Q_INVOKABLE void openHeaderMenu(QPointF at, const QString& key);
    // The add menu's entries as {n, key, label}, and running the chosen one (-1: dismissed).
    Q_INVOKABLE QVariantList addMenu() const;
    Q_INVOKABLE void pickAdd(int n);
    Q_INVOKABLE void openAddSheet();
    Q_INVOKABLE void toggleSort();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void headerAction(const QString& key, const QString& action);
    Q_INVOKABLE void toggleCollapsed(const QString& key);
    // A row dragged from one model row and let go over another; whether a reorder started.
    Q_INVOKABLE bool dropRow(int fromRow, int toRow);
    // The copy of the header pinned over the first visible row; empty for none.
    Q_INVOKABLE QVariantMap pinnedCopy(int firstVisible) const;
    // The search field's hint for its width, and whether the add button is bare for the bar's.
    Q_INVOKABLE QString searchHint(double width) const;
    Q_INVOKABLE bool addCompact(double width) const;
    Q_INVOKABLE void cycleSubFilter(int step);
    // How many rows PageUp and PageDown move over: those on screen.
    Q_INVOKABLE void setPageRows(int rows) { list_.setPage(std::max(1, rows)); }
    // Files or text dragged over the list, and their drop.
    Q_INVOKABLE void dragEntered();
    Q_INVOKABLE void dragLeft();
    Q_INVOKABLE void dropped(const QList<QUrl>& urls, const QString& text);
    Q_INVOKABLE void smartPaste();
    // The shown tab's list began or stopped moving (a drag, a flick, a wheel's glide). Meanwhile
    // a republish keeps the rows and sections where the pointer found them; the end shows what
    // was held back, once.
    Q_INVOKABLE void scrollStarted(const QString& tab);
    Q_INVOKABLE void scrollEnded(const QString& tab);
    // A list moves or a pointer is down on the screen.
    bool holding() const;
    // The shown plan keeps an order that has changed since.
    bool resortHeld() const { return held_; }

    // The steps themselves, awaited by tests.
    QCoro::Task<void> _openMenu(QPointF at, DesktopBlock row);
    QCoro::Task<void> _confirmDelete(DesktopBlock row);
    QCoro::Task<void> _addMenu(int n);
    QCoro::Task<void> _reorder(DesktopMove move);
    QCoro::Task<void> _onDrop(QList<QUrl> urls, QString text);
    QCoro::Task<void> _smartPaste();
    QCoro::Task<void> _offerForAdd(QString text);

Q_SIGNALS:
    void screenChanged();
    void viewChanged();
    void tabChanged();
    // Asked of the host when no actions are set: the row menu at a point (or the sheet).
    void rowMenuRequested(QPointF at, const QString& groupId, const QString& uri, bool free, bool imported);
    // Delete on a row, with no actions set: the host asks before deleting.
    void deleteRequested(const QString& groupId, const QString& uri);
    void headerMenuRequested(QPointF at, const QString& groupId);
    void addMenuRunRequested(int n);

private:
    DesktopListInputs _inputs(DesktopTab tab);
    void _onRebuilt();
    const DesktopBlock* _block(const QString& key) const;
    std::optional<PingedConfig> _rowOf(const DesktopBlock& b) const;
    // What the plans read: the screen's lists as of its last rebuild, which tells the list
    // after each; a copy of ten thousand rows per publish was a share of every rebuild.
    const ConfigsState& _configs() const;
    ProviderContainer* _container() const;
    void _tap(const DesktopBlock& b);
    void _activate(const DesktopBlock& b);
    void _ctrlTap(const DesktopBlock& b);
    void _endScroll();
    void _releaseIfIdle();
    void _replanReleased();
    void _holdBack();

    QPointer<ConnectScreenState> screen_;
    QMetaObject::Connection rebuiltWire_;
    DesktopListState list_;
    ConnectActions actions_;
    ImportedState imported_;
    std::map<QString, OrderMemory> sectionOrder_;
    // Each group's row and section orders as the last plan without a search left them.
    std::map<QString, std::pair<std::optional<QStringList>, std::optional<QStringList>>> bareOrder_;
    // What the sections ask of each link, across publishes: working out a link's protocol was a
    // third of a latency republish.
    RowLinkFacts sectionLinks_;
    QHash<QString, QString> connKeys_;  // link -> its connection key
    std::function<qint64()> clock_;
    QElapsedTimer sinceStart_;
    bool pointer_ = true;
    ShellChrome chrome_ = ShellChrome::pointer;
    bool reordering_ = false;
    bool scrolling_ = false;  // the shown tab's list moves
    bool held_ = false;
    int tabIndex_ = -1;
    QStringList tabLabels_;  // as last told
    QString language_;       // of the texts last told
    int textsRevision_ = 0;
    // The order a scroll held back comes in after the frame that is out, over the screen's form.
    std::unique_ptr<ResortPacer> releasePacer_;
    // Gone with the list: a step that finds it unset after a wait ends there.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace harlix
