#pragma once

#include "features/vpn/connect/desktop/desktop_list_model.h"
#include "features/vpn/connect/desktop/desktop_row_input.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace harlix {

// The desktop list's own state over the connect screen's: the search text, the latency order,
// the subscription filter, the drop hover, the keyboard focus and one model per tab. The screen
// hands in what the plans are made from and what a row's clicks run.
class DesktopListState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the connect screen")
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool sortByPing READ sortByPing WRITE setSortByPing NOTIFY sortByPingChanged)
    Q_PROPERTY(QString subFilter READ subFilter WRITE setSubFilter NOTIFY subFilterChanged)
    Q_PROPERTY(bool dropHover READ dropHover WRITE setDropHover NOTIFY dropHoverChanged)
    Q_PROPERTY(QString focusKey READ focusKey NOTIFY focusChanged)
    Q_PROPERTY(bool searchFocused READ searchFocused NOTIFY focusChanged)
    Q_PROPERTY(harlix::DesktopListModel* freeModel READ freeModel CONSTANT)
    Q_PROPERTY(harlix::DesktopListModel* subsModel READ subsModel CONSTANT)
    Q_PROPERTY(harlix::DesktopListModel* importedModel READ importedModel CONSTANT)

public:
    struct Hooks {
        // The tab's inputs from the connect screen; the list fills in its own fields.
        std::function<DesktopListInputs(DesktopTab)> inputs;
        std::function<void(const DesktopBlock&)> tap;
        std::function<void(const DesktopBlock&)> activate;  // double click, Enter
        std::function<void(const DesktopBlock&)> ctrlTap;
        std::function<void(const DesktopBlock&)> remove;  // Delete on a row that has a danger entry
        // New latencies went into a held list in place; the order they would give waits.
        std::function<void()> heldBack;
    };
    explicit DesktopListState(Hooks hooks, QObject* parent = nullptr);

    QString searchText() const { return search_; }
    void setSearchText(const QString& text);
    bool sortByPing() const { return sort_; }
    void setSortByPing(bool on);
    QString subFilter() const { return subFilter_; }
    void setSubFilter(const QString& id);
    bool dropHover() const { return dropHover_; }
    void setDropHover(bool on);
    QString focusKey() const { return focusKey_; }
    bool searchFocused() const { return searchFocused_; }

    DesktopListModel* freeModel() { return &free_; }
    DesktopListModel* subsModel() { return &subs_; }
    DesktopListModel* importedModel() { return &imported_; }
    DesktopListModel& model(DesktopTab tab);

    DesktopTab shownTab() const { return shown_; }
    // Shows a tab; a tab replans when shown if its inputs changed while it was hidden.
    void show(DesktopTab tab);
    // The stores or the screen changed: the shown tab replans now, the others when shown.
    void replan();
    // The same without planning now: the next `show` plans its tab.
    void invalidate();

    // A click on the row `key` of the shown tab at `atMs` on the list's clock.
    Q_INVOKABLE void click(const QString& key, qint64 atMs, bool ctrl);
    // A key while a row or the search field has the focus; whether it was taken. `text` is the
    // key's printable text.
    bool key(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    Q_INVOKABLE void focusRow(const QString& key);
    Q_INVOKABLE void focusSearch();

    void setPointer(bool pointer) { pointer_ = pointer; }
    void setPage(int rows) { page_ = rows; }

Q_SIGNALS:
    void searchTextChanged();
    void sortByPingChanged();
    void subFilterChanged();
    void dropHoverChanged();
    void focusChanged();

private:
    void plan(DesktopTab tab);
    // The list's own flags changed: the same inputs, so a kept plan still holds.
    void replanOwn();
    const DesktopBlock* focusedBlock() const;

    Hooks hooks_;
    DesktopListModel free_, subs_, imported_;
    DesktopLinkCache cache_;
    DesktopClicks clicks_;
    DesktopTab shown_ = DesktopTab::subs;
    bool stale_[3] = {true, true, true};
    // Each tab's plan without a search, as last made: erasing the search returns to it, and
    // planning every row again (and dropping the blocks) was the slowest keystroke. It holds
    // while the inputs, the order and the filter are the ones it was made of. While no search
    // runs the model itself holds it (`plan` is empty until a search starts), so publishes
    // copy nothing.
    struct Kept {
        DesktopPlan plan;
        int inputs = -1;
        bool sort = false;
        QString subFilter;
        bool shown = false;    // the model shows it now
        bool holding = false;  // made while the list was held
    };
    Kept kept_[3];
    // What each tab's bare plan was made from, while the model shows it: a publish that only
    // brings new latencies then changes those rows in place instead of planning every row.
    struct Source {
        DesktopListInputs inputs;
        ConfigsState configs;
        bool valid = false;
    };
    Source source_[3];
    int inputs_ = 0;  // counts changes of the screen's inputs
    QString search_;
    bool sort_ = false;
    QString subFilter_;
    bool dropHover_ = false;
    QString focusKey_;
    QString focusBeforeSearch_;
    bool searchFocused_ = false;
    bool pointer_ = true;
    int page_ = 10;
};

}  // namespace harlix
