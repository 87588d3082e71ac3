/*
 * Flattens the imported page's cards into one list of lines and tells the view only what differs
 * from the lines it had. An update builds the page, draws each line from it and from the screen's
 * inputs, then hands the lines to `publish`, which picks between moves, a layout change, in-place
 * refreshes and a reset. Lines are matched by key, so a key has to stay the same as long as the
 * line stands for the same thing. The roles are those of the group pages' model, and `data`
 * answers for each of them from the stored line.
 */
#include "features/vpn/connect/imported_rows_model.h"

#include "features/configs/configs_controller.h"
#include "features/vpn/connect/group_rows_model.h"
#include "features/vpn/connect/row_moves.h"

#include <QHash>

#include <numeric>

namespace harlix {

// Before the first update the page counts as empty, which a default page would not.
ImportedRowsModel::ImportedRowsModel(QObject* parent) : QAbstractListModel(parent) { page_.empty = true; }

bool ImportedRowsModel::update(const std::vector<PingedConfig>& rows, const ImportedState& store,
                               const ImportedRowsInputs& inputs, const Strings& texts) {
    ImportedPage page = ImportedPageModel::page(
        rows, store, inputs.collapsedSections, texts,
        [&texts](const ImportGroup& g, int i) { return ImportedPageModel::groupLabel(g, i, texts); });

    // A link listed twice draws its first entry's name and latency.
    QHash<QString, const PingedConfig*> byLink;
    bool anyPinging = false;
    for (const PingedConfig& r : rows) {
        // The pointers reach into `rows`, so the map must not outlive this call.
        if (!byLink.contains(r.entry.uri)) byLink.insert(r.entry.uri, &r);
        anyPinging = anyPinging || r.pinging;
    }

    std::vector<ImportedRowItem> next;
    for (const ImportedSection& s : page.sections) {
        // A plain page has no header to open it again, so its section's collapsed flag is not
        // looked at and its rows are drawn.
        if (!page.plain) {
            ImportedRowItem head;
            head.kind = QStringLiteral("header");
            head.key = s.key;
            head.title = s.label;
            head.sectionKey = s.key;
            head.count = s.count;
            head.collapsed = s.collapsed;
            head.menu = s.group;
            head.groupId = s.groupId;
            next.push_back(std::move(head));
            // A collapsed section leaves just its header, whose count still covers the hidden
            // rows.
            if (s.collapsed) continue;
        }
        if (s.rows.empty()) {
            ImportedRowItem note;
            note.kind = QStringLiteral("info");
            // The suffix keeps the note's key apart from the header's, which is the bare section
            // key.
            note.key = s.key + QStringLiteral("|empty");
            note.title = texts.t("emptyGroup");
            note.sectionKey = s.key;
            next.push_back(std::move(note));
            continue;
        }
        for (const ImportedRow& r : s.rows) {
            const PingedConfig* c = byLink.value(r.uri);
            // An information entry of this list is a full row that can be moved, ticked and
            // deleted, but is never the choice and never measured.
            const bool info = _isInfoLink(r.uri);
            ImportedRowItem item;
            item.kind = info ? QStringLiteral("infoRow") : QStringLiteral("server");
            item.key = r.key;
            item.title = c ? c->entry.remark : QString();
            item.uri = r.uri;
            item.ping = c && !info ? c->ping : std::nullopt;
            item.pinging = c && !info && c->pinging;
            const bool chosen = !info && r.uri == inputs.selectedKey;
            item.active = !inputs.selecting && chosen;
            item.checked = inputs.selecting && inputs.checkedUris.contains(r.uri);
            // While selecting the highlight follows the ticks. Otherwise it follows the chosen
            // link, so the same row can be selected with no tick.
            item.selected = inputs.selecting ? item.checked : chosen;
            item.sectionKey = page.plain ? QString() : s.key;
            // Dragging is off during a selection: the row reports -1 although the page still holds
            // its place.
            item.dragIndex = inputs.selecting ? -1 : r.dragIndex.value_or(-1);
            // While selecting a sideways drag would fight the ticks.
            item.swipe = !info && !inputs.selecting;
            // An information entry is ticked too, so its mark opens with the others'.
            item.mark = inputs.selecting;
            // Offered where the swipe is, but not while the row is already being measured.
            item.readerPing = item.swipe && !item.pinging;
            item.menu = true;
            next.push_back(std::move(item));
        }
    }

    const bool busy = inputs.sweeping || anyPinging;
    const QString pingText = texts.t("pingTest");
    // Compared with the old page, busy flag and text, so this has to come before they are replaced
    // below.
    bool changed = busy != pingBusy_ || page.empty != page_.empty || pingText != pingText_;
    // `publish` stands on the left of the `||` so that it runs even when `changed` is already
    // true. The other way round, a new busy state would keep the new lines from being taken.
    changed = publish(std::move(next)) || changed;
    page_ = std::move(page);
    pingBusy_ = busy;
    pingText_ = pingText;
    // Sent last, so that whoever reads the page, busy flag or text on this signal gets the new
    // values.
    if (changed) Q_EMIT published();
    return changed;
}

namespace {

// The roles an update of a line changes, as the row delegate reads them.
QList<int> changedRoles(const ImportedRowItem& a, const ImportedRowItem& b) {
    // The key is not compared, because the caller pairs lines by key first. Each field maps to the
    // roles `data` answers from it, so a field added to the line needs an entry here, or its
    // change is never drawn.
    QList<int> roles;
    const auto differs = [&roles](bool changed, std::initializer_list<int> these) {
        if (changed) roles.append(these);
    };
    differs(a.kind != b.kind, {GroupRowsModel::KindRole});
    differs(a.title != b.title, {Qt::DisplayRole, GroupRowsModel::TitleRole});
    differs(a.uri != b.uri, {GroupRowsModel::UriRole});
    differs(a.ping != b.ping, {GroupRowsModel::LatencyRole});
    differs(a.pinging != b.pinging, {GroupRowsModel::PingingRole});
    differs(a.active != b.active, {GroupRowsModel::ActiveRole});
    differs(a.checked != b.checked, {GroupRowsModel::CheckedRole});
    differs(a.selected != b.selected, {GroupRowsModel::SelectedRole});
    differs(a.sectionKey != b.sectionKey, {GroupRowsModel::SectionRole});
    differs(a.count != b.count, {GroupRowsModel::CountRole});
    differs(a.collapsed != b.collapsed, {GroupRowsModel::CollapsedRole});
    differs(a.dragIndex != b.dragIndex, {GroupRowsModel::DragRole});
    differs(a.swipe != b.swipe, {GroupRowsModel::SwipeRole});
    differs(a.mark != b.mark, {GroupRowsModel::MarkRole});
    differs(a.readerPing != b.readerPing, {GroupRowsModel::ReaderPingRole});
    differs(a.menu != b.menu, {GroupRowsModel::MenuRole});
    // The kind counts as well: `data` gives a header its own group id and other lines the page's
    // id, so a change of kind can change this role alone.
    differs(a.groupId != b.groupId || a.kind != b.kind, {GroupRowsModel::GroupRole});
    return roles;
}

QStringList keysOf(const std::vector<ImportedRowItem>& items) {
    QStringList keys;
    keys.reserve(qsizetype(items.size()));
    for (const ImportedRowItem& i : items) keys.append(i.key);
    return keys;
}

// Past this many blocks one layout change costs the view less than the moves.
constexpr size_t kMostMoves = 64;

}  // namespace

bool ImportedRowsModel::publish(std::vector<ImportedRowItem> next) {
    // Covers each field and the order, so an identical rebuild sends no model signal.
    if (next == items_) return false;
    const bool sameKeys =
        next.size() == items_.size() &&
        std::equal(next.begin(), next.end(), items_.begin(),
                   [](const ImportedRowItem& a, const ImportedRowItem& b) { return a.key == b.key; });
    std::optional<std::vector<int>> places;
    // Keys that match position by position need no search: each line's place is its own, 0, 1, 2
    // and so on. This also holds when a link listed twice gives two lines the same key.
    if (sameKeys) {
        places.emplace(next.size());
        std::iota(places->begin(), places->end(), 0);
    } else {
        places = newPlaces(keysOf(items_), keysOf(next));
    }
    if (places) {
        // The same lines in another order, a drop above all: moved, so the view keeps every
        // delegate, the dragged row's too, and a reader's place in the list.
        if (const std::optional<std::vector<RowMove>> moves = rowMoves(*places, kMostMoves)) {
            // Each move is announced and applied before the next begins, since its row numbers
            // refer to the list as the earlier moves left it. The target is the row to land
            // before, counted before the move: taking row 0 past row 2 needs 3.
            for (const RowMove& m : *moves) {
                beginMoveRows({}, m.first, m.last, {}, m.before);
                applyRowMove(items_, m);
                endMoveRows();
            }
        } else {
            _relayout(*places);
        }
        // Then the lines whose contents changed, a moved row's handle place among them.
        for (size_t i = 0; i < next.size(); ++i) {
            // Both lists now have the same order, so equal positions hold the same line. The
            // comparison must come before the new line is moved from below.
            const QList<int> roles = changedRoles(items_[i], next[i]);
            items_[i] = std::move(next[i]);
            // Qt reads an empty role list as "all roles changed", so an unchanged line is skipped
            // rather than announced.
            if (roles.isEmpty()) continue;
            const QModelIndex at = index(int(i));
            Q_EMIT dataChanged(at, at, roles);
        }
        return true;
    }
    // Reached when the old lines could not be matched to the new ones. The view drops its
    // delegates and reads everything again.
    beginResetModel();
    items_ = std::move(next);
    endResetModel();
    return true;
}

void ImportedRowsModel::_relayout(const std::vector<int>& places) {
    // `places[i]` is the new row of the line now at row `i`. With A, B, C and places 2, 0, 1 the
    // list becomes B, C, A. The announcement goes out before `items_` is touched, so that views
    // can still save their positions against the old order.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<ImportedRowItem> reordered(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) reordered[size_t(places[i])] = std::move(items_[i]);
    items_ = std::move(reordered);
    // The persistent indexes still carry old row numbers here, so `places` translates them. An
    // index on row 0 in the example above moves to row 2 and stays on A.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& p : from) to.append(index(places[size_t(p.row())]));
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ImportedRowsModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a line, and lines have no children.
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant ImportedRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const ImportedRowItem& item = items_[size_t(index.row())];
    switch (role) {
        case GroupRowsModel::KindRole:
            return item.kind;
        case GroupRowsModel::KeyRole:
            return item.key;
        case Qt::DisplayRole:
        case GroupRowsModel::TitleRole:
            return item.title;
        case GroupRowsModel::UriRole:
            return item.uri;
        case GroupRowsModel::LatencyRole:
            // -1 stands for no latency, which covers unmeasured rows and information entries.
            return item.ping.value_or(-1);
        case GroupRowsModel::PingingRole:
            return item.pinging;
        case GroupRowsModel::ActiveRole:
            return item.active;
        case GroupRowsModel::CheckedRole:
            return item.checked;
        case GroupRowsModel::SelectedRole:
            return item.selected;
        case GroupRowsModel::SectionRole:
            return item.sectionKey;
        case GroupRowsModel::CountRole:
            return item.count;
        case GroupRowsModel::CollapsedRole:
            return item.collapsed;
        // These lines have nothing for the next four roles. An empty string keeps the value a
        // string for the shared delegate.
        case GroupRowsModel::LineRole:
        case GroupRowsModel::LineTextRole:
        case GroupRowsModel::ActionTextRole:
        case GroupRowsModel::FlagRole:
            return QString();
        case GroupRowsModel::GroupRole:
            // A header names its import group, whose menu it opens.
            return item.kind == QLatin1String("header") ? item.groupId : groupId();
        case GroupRowsModel::DragRole:
            return item.dragIndex;
        case GroupRowsModel::SwipeRole:
            return item.swipe;
        case GroupRowsModel::MenuRole:
            return item.menu;
        case GroupRowsModel::MarkRole:
            return item.mark;
        case GroupRowsModel::ReaderPingRole:
            return item.readerPing;
        case GroupRowsModel::FlipRole:
            return 0;  // the user's own order: its rows are dragged, not re-sorted
        default:
            return {};
    }
}

// Taken from the group pages' model, so the names the delegate binds to cannot drift apart between
// the two.
QHash<int, QByteArray> ImportedRowsModel::roleNames() const { return GroupRowsModel::roles(); }

}  // namespace harlix
