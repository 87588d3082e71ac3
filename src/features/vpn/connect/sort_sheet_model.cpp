#include "features/vpn/connect/sort_sheet_model.h"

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
    const bool sameCount = next.size() == items_.size();
    beginResetModel();
    items_ = std::move(next);
    endResetModel();
    if (!sameCount) Q_EMIT countChanged();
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
