#include "features/vpn/connect/sort_sheet_model.h"

#include <QSet>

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
    if (const std::optional<QStringList> next = moved(ids, from, to); next && *next != ids)
        source_.reorder(*next);
}

void SortSheetModel::moveUp(int index) {
    if (index > 0) _move(index, index - 1);
}

void SortSheetModel::moveDown(int index) {
    if (index + 1 < count()) _move(index, index + 1);
}

void SortSheetModel::drop(int from, int to) { _move(from, to); }

void SortSheetModel::reload() {
    std::vector<SortItem> next = source_.items();
    if (_follow(next)) return;
    const bool sameCount = next.size() == items_.size();
    beginResetModel();
    items_ = std::move(next);
    endResetModel();
    if (!sameCount) Q_EMIT countChanged();
}

bool SortSheetModel::_follow(const std::vector<SortItem>& next) {
    if (next.size() != items_.size()) return false;
    QSet<QString> wanted;
    wanted.reserve(qsizetype(next.size()));
    for (const SortItem& i : next) wanted.insert(i.id);
    if (wanted.size() != qsizetype(next.size())) return false;
    for (const SortItem& i : items_)
        if (!wanted.contains(i.id)) return false;
    const int n = count();
    const auto same = [&](int row, int other) { return items_[size_t(row)].id == next[size_t(other)].id; };
    int first = 0, last = n - 1;
    while (first < n && same(first, first)) ++first;
    while (last > first && same(last, last)) --last;
    const auto move = [&](int from, int to) {
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        SortItem moving = std::move(items_[size_t(from)]);
        items_.erase(items_.begin() + from);
        items_.insert(items_.begin() + to, std::move(moving));
        endMoveRows();
    };
    if (first < last) {
        // A dropped line is one move, down or up; any other order one move per place.
        const auto shifted = [&](int by) {
            for (int row = first; row < last; ++row)
                if (!same(row + (by > 0 ? 1 : 0), row + (by > 0 ? 0 : 1))) return false;
            return true;
        };
        if (same(first, last) && shifted(1)) {
            move(first, last);
        } else if (same(last, first) && shifted(-1)) {
            move(last, first);
        } else {
            for (int to = first; to <= last; ++to) {
                if (same(to, to)) continue;
                int from = to + 1;
                while (!same(from, to)) ++from;
                move(from, to);
            }
        }
    }
    const int lo = first, hi = last;
    if (lo < hi) Q_EMIT dataChanged(index(lo), index(hi), {CanMoveUpRole, CanMoveDownRole});
    for (int row = 0; row < n; ++row) {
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
