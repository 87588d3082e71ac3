/*
 * Turns the state of the list's controls (search, latency order, filter, focus) into block plans
 * for three tabs, and turns clicks and keys into hook calls. Setters funnel into `plan`, which
 * asks the inputs hook, then picks the cheapest way to bring that tab's model up to date: reuse a
 * kept plan, patch latencies, or plan in full. Hidden tabs are only marked stale and wait for
 * `show`. `inputs_` ties kept plans to the screen's data, so a change of that data must come
 * through `replan` or `invalidate`, or an outdated plan is shown again.
 */
#include "features/vpn/connect/desktop/desktop_list_state.h"

#include <utility>

namespace harlix {

namespace {

// Index into `stale_`, `kept_` and `source_`, which have three slots each: a new enumerator needs
// larger arrays.
int slot(DesktopTab tab) { return int(tab); }

std::optional<DesktopFocusKey> focusKeyOf(int key) {
    switch (key) {
        case Qt::Key_Up:
            return DesktopFocusKey::up;
        case Qt::Key_Down:
            return DesktopFocusKey::down;
        case Qt::Key_Home:
            return DesktopFocusKey::home;
        case Qt::Key_End:
            return DesktopFocusKey::end;
        case Qt::Key_PageUp:
            return DesktopFocusKey::pageUp;
        case Qt::Key_PageDown:
            return DesktopFocusKey::pageDown;
        default:
            return std::nullopt;
    }
}

}  // namespace

DesktopListState::DesktopListState(Hooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)) {}

DesktopListModel& DesktopListState::model(DesktopTab tab) {
    switch (tab) {
        case DesktopTab::free:
            return free_;
        case DesktopTab::subs:
            return subs_;
        case DesktopTab::imported:
            return imported_;
    }
    // Reached only by a value outside the three enumerators.
    return subs_;
}

void DesktopListState::plan(DesktopTab tab) {
    if (!hooks_.inputs) return;
    Kept& kept = kept_[slot(tab)];
    DesktopListModel& m = model(tab);
    const bool bare = desktopQuery(search_).isEmpty();
    // The search text is left out on purpose: a plan made at `inputs_` 4 still holds after a
    // search is typed and erased, but not once `replan` makes it 5. `Kept::inputs` starts at -1
    // and the counter at 0, so a first plan never holds.
    const bool holds = kept.inputs == inputs_ && kept.sort == sort_ && kept.subFilter == subFilter_;
    if (bare && holds) {
        // Applied as const, so `kept.plan` keeps its blocks and the next search need not take them
        // out of the model again.
        if (!kept.shown) m.apply(std::as_const(kept.plan));
        kept.shown = true;
        stale_[slot(tab)] = false;
        return;
    }
    DesktopListInputs in = hooks_.inputs(tab);
    // A search that keeps every row of the plan without one has that plan: shown as it is, or
    // moved back into the model.
    if (!bare && holds && !kept.holding && !in.holding && tab == DesktopTab::subs &&
        desktopSearchKeepsAll(kept.shown ? m.blocks() : kept.plan, desktopQuery(search_), cache_)) {
        // Its groups asked for sections when it was made; a full plan would ask again.
        if (in.sectionsAsBare && !sort_ && in.groupByProtocol)
            for (const DesktopBlock& b : kept.shown ? m.blocks() : kept.plan)
                if (b.kind == DesktopBlock::Kind::header && !b.pinned) in.sectionsAsBare(b.groupId);
        if (!kept.shown) m.apply(std::move(kept.plan));
        kept.plan = {};
        kept.shown = true;
        stale_[slot(tab)] = false;
        return;
    }
    // Leaving the plan without a search: the model holds it, and what it showed is kept for the
    // way back.
    const bool keepOld = !bare && holds && kept.shown && kept.plan.empty();
    in.tab = tab;
    in.searchText = search_;
    in.sortByPing = sort_;
    in.subFilter = subFilter_;
    Source& source = source_[slot(tab)];
    const bool showsSource = bare && kept.shown && kept.sort == sort_ && kept.subFilter == subFilter_;
    // A bare plan that gets here while shown has an outdated `inputs_`, since an unchanged one
    // returned above. The comparison decides whether latencies were all that changed.
    if (showsSource && source.valid && in.configs) {
        if (const auto changes = desktopPingChanges(m.blocks(), source.inputs, source.configs, in)) {
            m.setPings(*changes);
            // The next publish is compared with the latencies now shown. `source.inputs` can stay,
            // because changes come back only when nothing else differed.
            source.configs = *in.configs;
            kept = Kept{{}, inputs_, sort_, subFilter_, true, in.holding};
            stale_[slot(tab)] = false;
            if (in.holding && hooks_.heldBack) hooks_.heldBack();
            return;
        }
    }
    // Old blocks are taken from the model only when `kept.plan` is empty; a copy left from an
    // earlier return to the bare plan is still good.
    if (keepOld)
        kept.plan = m.applyKeepingOld(planDesktopTab(in, cache_));
    else
        m.apply(planDesktopTab(in, cache_));
    // A publish with no search goes straight into the model; the copy waits until a search.
    if (bare) {
        kept = Kept{{}, inputs_, sort_, subFilter_, true, in.holding};
        // The configurations tab reads the imported store too, which the lists do not tell.
        source.valid = in.configs != nullptr && tab != DesktopTab::imported;
        // Copied by value, because the pointer is cleared below and the next publish needs the old
        // lists to compare with.
        if (source.valid) source.configs = *in.configs;
        source.inputs = std::move(in);
        // Only its values are compared; what it reads through is gone with this plan.
        source.inputs.configs = nullptr;
        source.inputs.imported = nullptr;
        source.inputs.text = nullptr;
        source.inputs.sections = nullptr;
        source.inputs.connKey = nullptr;
    }
    // After a search plan the model no longer holds the bare one, so erasing the search has to
    // apply it again.
    kept.shown = bare;
    stale_[slot(tab)] = false;
}

void DesktopListState::replanOwn() {
    // The shown tab is marked too; `plan` clears its mark once the model is up to date.
    for (bool& s : stale_) s = true;
    plan(shown_);
}

void DesktopListState::replan() {
    ++inputs_;
    replanOwn();
}

void DesktopListState::invalidate() {
    ++inputs_;
    for (bool& s : stale_) s = true;
}

void DesktopListState::show(DesktopTab tab) {
    shown_ = tab;
    if (stale_[slot(tab)]) plan(tab);
}

void DesktopListState::setSearchText(const QString& text) {
    if (text == search_) return;
    search_ = text;
    // Emitted before planning, so a handler that reads the model still sees the old blocks.
    Q_EMIT searchTextChanged();
    replanOwn();
}

void DesktopListState::setSortByPing(bool on) {
    if (on == sort_) return;
    sort_ = on;
    Q_EMIT sortByPingChanged();
    replanOwn();
}

void DesktopListState::setSubFilter(const QString& id) {
    if (id == subFilter_) return;
    subFilter_ = id;
    Q_EMIT subFilterChanged();
    replanOwn();
}

void DesktopListState::setDropHover(bool on) {
    if (on == dropHover_) return;
    dropHover_ = on;
    Q_EMIT dropHoverChanged();
}

// Null when nothing has the focus or the focused key is not in the shown tab, for instance
// filtered out by a search. The pointer goes into the model's blocks, so don't keep it across a
// replan.
const DesktopBlock* DesktopListState::focusedBlock() const {
    if (focusKey_.isEmpty()) return nullptr;
    const DesktopListModel& m = const_cast<DesktopListState*>(this)->model(shown_);
    const int at = m.indexOf(focusKey_);
    return at < 0 ? nullptr : &m.blocks()[size_t(at)];
}

void DesktopListState::focusRow(const QString& key) {
    if (focusKey_ == key && !searchFocused_) return;
    focusKey_ = key;
    searchFocused_ = false;
    Q_EMIT focusChanged();
}

void DesktopListState::focusSearch() {
    if (searchFocused_) return;
    // The early return above keeps a second call from overwriting the row Escape goes back to.
    focusBeforeSearch_ = focusKey_;
    searchFocused_ = true;
    Q_EMIT focusChanged();
}

void DesktopListState::click(const QString& key, qint64 atMs, bool ctrl) {
    const DesktopListModel& m = model(shown_);
    const int at = m.indexOf(key);
    if (at < 0) return;
    // A copy, because a hook may lead to a replan that replaces the model's blocks while it runs.
    const DesktopBlock row = m.blocks()[size_t(at)];
    if (row.kind != DesktopBlock::Kind::row) return;
    const DesktopClick what = clicks_.click({.rowKey = key,
                                             .atMs = atMs,
                                             .pointer = pointer_,
                                             .selecting = row.selecting,
                                             .ctrl = ctrl,
                                             .ctrlTaps = !row.free});
    const auto& hook = what == DesktopClick::ctrlTap     ? hooks_.ctrlTap
                       : what == DesktopClick::doubleTap ? hooks_.activate
                                                         : hooks_.tap;
    if (hook) hook(row);
}

// The order matters: the search field takes Escape alone, then come movement keys, then actions on
// the focused row, and only what is left can start a search.
bool DesktopListState::key(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (searchFocused_) {
        if (key != Qt::Key_Escape) return false;
        // Back to the row that had the focus, else the first one.
        const QString back = focusBeforeSearch_;
        // Cleared first, so that the lookups below run on the list without a search, where a row
        // the search hid can be found again.
        setSearchText(QString());
        const DesktopListModel& m = model(shown_);
        QString to = m.indexOf(back) >= 0 ? back : QString();
        if (to.isEmpty()) {
            const int first = desktopFocusStep(m.blocks(), -1, DesktopFocusKey::home, page_);
            if (first >= 0) to = m.blocks()[size_t(first)].key;
        }
        focusKey_ = to;
        searchFocused_ = false;
        Q_EMIT focusChanged();
        return true;
    }
    const DesktopListModel& m = model(shown_);
    if (const auto move = focusKeyOf(key)) {
        const int at = desktopFocusStep(m.blocks(), m.indexOf(focusKey_), *move, page_);
        // With nowhere to go the key is reported as not taken.
        if (at < 0) return false;
        focusRow(m.blocks()[size_t(at)].key);
        return true;
    }
    const DesktopBlock* focused = focusedBlock();
    if (!focused) return false;
    const bool plainRow = focused->kind == DesktopBlock::Kind::row;
    if (key == Qt::Key_Delete && plainRow && focused->imported) {
        if (hooks_.remove) hooks_.remove(*focused);
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && plainRow) {
        if (hooks_.activate) hooks_.activate(*focused);
        return true;
    }
    if (key == Qt::Key_Space && plainRow) {
        if (hooks_.tap) hooks_.tap(*focused);
        return true;
    }
    // Shift is not counted, so capitals can be typed, while a shortcut such as Ctrl+F does not end
    // up in the search.
    const bool chord = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (plainRow && !chord && !text.isEmpty() && text != QStringLiteral(" ") && text.at(0).isPrint()) {
        focusSearch();
        // Appended, not replaced: with "de" already searched, typing "x" on a row searches for
        // "dex".
        setSearchText(search_ + text);
        return true;
    }
    return false;
}

}  // namespace harlix
