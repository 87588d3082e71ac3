/*
 * Presents the store's order as list rows and turns each move into a whole new order for the
 * store. A move never touches the rows itself: it calls `source_.reorder`, and the rows follow
 * when the source's change signal leads to reload(). That reads the lines again and tries row
 * moves first, falling back to a reset when the set of lines differs. With no `changes` notifier,
 * reload() has to be called from outside.
 */
#include "features/vpn/connect/sort_sheet_model.h"

#include "features/vpn/connect/row_moves.h"

#include <algorithm>

namespace harlix {

SortSheetModel::SortSheetModel(QString title, QString icon, Source source, QObject* parent)
    : QAbstractListModel(parent),
      title_(std::move(title)),
      icon_(std::move(icon)),
      source_(std::move(source)) {
    if (source_.changes) connect(source_.changes.get(), &NotifierBase::changed, this, [this] { reload(); });
    items_ = source_.items();
}

// `to` counts places after the line is taken out: moving 0 to 2 in A B C D leaves B C D and gives
// B C A D. A `to` of 9 is clamped to 3, the end.
std::optional<QStringList> SortSheetModel::moved(const QStringList& ids, int from, int to) {
    if (from < 0 || from >= ids.size()) return std::nullopt;
    QStringList out = ids;
    const QString id = out.takeAt(from);
    out.insert(std::clamp(to, 0, int(out.size())), id);
    return out;
}

void SortSheetModel::_move(int from, int to) {
    QStringList ids;
    for (const SortItem& i : items_) ids.append(i.id);
    // An order that comes out the same, as when a line is dropped where it was, is not sent to the
    // store.
    if (const std::optional<QStringList> next = moved(ids, from, to); next && *next != ids)
        source_.reorder(*next);
}

void SortSheetModel::moveUp(int index) {
    if (index > 0) _move(index, index - 1);
}

void SortSheetModel::moveDown(int index) {
    // One step down is index + 1 also in the list without the line: for A B C and index 0, B C
    // remains and A goes in at 1, giving B A C.
    if (index + 1 < count()) _move(index, index + 1);
}

void SortSheetModel::drop(int from, int to) { _move(from, to); }

void SortSheetModel::reload() {
    std::vector<SortItem> next = source_.items();
    if (_follow(next)) return;
    // Compared before `items_` is replaced; the signal waits until the reset has ended, so its
    // receivers read the new count.
    const bool sameCount = next.size() == items_.size();
    beginResetModel();
    items_ = std::move(next);
    endResetModel();
    if (!sameCount) Q_EMIT countChanged();
}

bool SortSheetModel::_follow(const std::vector<SortItem>& next) {
    QStringList now, then;
    for (const SortItem& i : items_) now.append(i.id);
    for (const SortItem& i : next) then.append(i.id);
    const std::optional<std::vector<int>> places = newPlaces(now, then);
    if (!places) return false;
    // The lines between the first and the last that change place may change their end flags.
    int lo = 0, hi = count() - 1;
    while (lo < count() && (*places)[size_t(lo)] == lo) ++lo;
    while (hi > lo && (*places)[size_t(hi)] == hi) --hi;
    // Called without a limit on the number of moves, the one case besides which rowMoves gives
    // none, so the result is read unchecked.
    const std::optional<std::vector<RowMove>> moves = rowMoves(*places);
    // Each move is numbered for the list as the previous one left it, so `items_` must change step
    // by step, between the begin and end calls that Qt requires around it.
    for (const RowMove& m : *moves) {
        beginMoveRows({}, m.first, m.last, {}, m.before);
        applyRowMove(items_, m);
        endMoveRows();
    }
    // Sent after all moves, when row numbers are final. For places 0 2 1 3 it covers rows 1 to 2;
    // for an unchanged order `lo` runs past `hi` and nothing is sent.
    if (lo < hi) Q_EMIT dataChanged(index(lo), index(hi), {CanMoveUpRole, CanMoveDownRole});
    // The ids now match `next` row by row, so a renamed line can be updated in place.
    for (int row = 0; row < count(); ++row) {
        if (items_[size_t(row)].label == next[size_t(row)].label) continue;
        items_[size_t(row)].label = next[size_t(row)].label;
        Q_EMIT dataChanged(index(row), index(row), {LabelRole, Qt::DisplayRole});
    }
    return true;
}

int SortSheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant SortSheetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const SortItem& item = items_[size_t(index.row())];
    switch (role) {
        case IdRole:
            return item.id;
        case LabelRole:
        case Qt::DisplayRole:
            return item.label;
        case CanMoveUpRole:
            // Worked out from the row number rather than stored, which is why _follow has to
            // announce these roles after a move.
            return index.row() > 0;
        case CanMoveDownRole:
            return index.row() + 1 < count();
        default:
            return {};
    }
}

QHash<int, QByteArray> SortSheetModel::roleNames() const {
    return {{IdRole, "itemId"},
            {LabelRole, "label"},
            {CanMoveUpRole, "canMoveUp"},
            {CanMoveDownRole, "canMoveDown"}};
}

}  // namespace harlix
