/*
 * Serves a pop-up menu's entries to QML as a flat list model. setList converts the variant maps of
 * a menu request and hands them to setEntries, which replaces the whole list in one model reset,
 * so views drop their old rows and read the data afresh.
 */
#include "features/vpn/actions/pointer_menu_model.h"

#include "design/tolmar_tokens.h"

#include <QVariantMap>

namespace harlix {

std::vector<PointerMenuEntry> PointerMenuModel::fromActions(const std::vector<RowAction>& actions) {
    std::vector<PointerMenuEntry> out;
    out.reserve(actions.size());
    for (const RowAction& a : actions) out.push_back({a.key, a.label, a.danger, a.icon});
    return out;
}

void PointerMenuModel::setEntries(std::vector<PointerMenuEntry> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
    // Emitted even when the count is unchanged: dangerColor shares this signal, so its bindings
    // are read again with each new menu.
    Q_EMIT countChanged();
}

void PointerMenuModel::setList(const QVariantList& entries) {
    std::vector<PointerMenuEntry> out;
    out.reserve(size_t(entries.size()));
    for (const QVariant& v : entries) {
        // A missing field becomes an empty string or false, so an incomplete map still takes its
        // row and later positions do not shift.
        const QVariantMap m = v.toMap();
        out.push_back({m.value(QStringLiteral("key")).toString(), m.value(QStringLiteral("label")).toString(),
                       m.value(QStringLiteral("danger")).toBool(),
                       m.value(QStringLiteral("icon")).toString()});
    }
    setEntries(std::move(out));
}

QString PointerMenuModel::keyAt(int index) const {
    if (index < 0 || index >= count()) return QString();
    return entries_[size_t(index)].key;
}

// The seller palette is tested first, so it wins when both checks hold.
QColor PointerMenuModel::dangerColor() {
    if (TolmarTokens::_sellerDark()) return QColor(0xFF, 0xA4, 0xA4);
    if (TolmarTokens::_dark()) return QColor(0xF8, 0x71, 0x71);
    return QColor(0xDC, 0x26, 0x26);
}

// Rows have no children, so a valid parent has none to report.
int PointerMenuModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant PointerMenuModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const PointerMenuEntry& e = entries_[size_t(index.row())];
    switch (role) {
        case KeyRole:
            return e.key;
        case Qt::DisplayRole:
        case LabelRole:
            return e.label;
        case DangerRole:
            return e.danger;
        case IconRole:
            return e.icon;
        default:
            return {};
    }
}

QHash<int, QByteArray> PointerMenuModel::roleNames() const {
    return {{KeyRole, "key"}, {LabelRole, "label"}, {DangerRole, "danger"}, {IconRole, "icon"}};
}

}  // namespace harlix
