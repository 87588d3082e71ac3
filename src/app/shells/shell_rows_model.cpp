/*
 * Exposes lists of row structs to QML by numbering roles from Qt::UserRole in the order of the
 * names each model passes to its constructor. The base class turns a role back into that position
 * and asks the subclass's field() for the value, so the name list and the field() cases must keep
 * the same order.
 */
#include "app/shells/shell_rows_model.h"

namespace harlix {

ShellRowsModel::ShellRowsModel(QList<QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)) {}

int ShellRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : size(); }

QVariant ShellRowsModel::data(const QModelIndex& index, int role) const {
    const int field = role - Qt::UserRole;
    // The bounds are checked here because field() indexes its rows unchecked. With four roles,
    // Qt::UserRole + 3 gives field 3, while Qt::UserRole + 4 and built-in roles such as
    // Qt::DisplayRole give an invalid QVariant.
    if (!index.isValid() || index.row() >= size() || field < 0 || field >= roles_.size()) return {};
    // The local number hides the method of the same name, hence this->.
    return this->field(index.row(), field);
}

QHash<int, QByteArray> ShellRowsModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (int i = 0; i < roles_.size(); ++i) names.insert(Qt::UserRole + i, roles_.at(i));
    return names;
}

ShellShortcutsModel::ShellShortcutsModel(QObject* parent)
    : ShellRowsModel({"keySequence", "action"}, parent) {}

QVariant ShellShortcutsModel::field(int row, int field) const {
    const ShellShortcutRow& r = rows_[static_cast<size_t>(row)];
    return field == 0 ? r.keySequence : r.action;
}

ShellHeaderButtonsModel::ShellHeaderButtonsModel(QObject* parent)
    : ShellRowsModel({"dest", "tooltipText", "iconName", "current"}, parent) {}

QVariant ShellHeaderButtonsModel::field(int row, int field) const {
    const ShellHeaderButtonRow& r = rows_[static_cast<size_t>(row)];
    switch (field) {
        case 0:
            return r.dest;
        case 1:
            return r.tooltipText;
        case 2:
            return r.iconName;
        default:
            return r.current;
    }
}

ShellPanesModel::ShellPanesModel(QObject* parent)
    : ShellRowsModel({"dest", "title", "maxWidth", "live"}, parent) {}

QVariant ShellPanesModel::field(int row, int field) const {
    const ShellPaneRow& r = rows_[static_cast<size_t>(row)];
    switch (field) {
        case 0:
            return r.dest;
        case 1:
            return r.title;
        case 2:
            return r.maxWidth;
        default:
            return r.live;
    }
}

}  // namespace harlix
