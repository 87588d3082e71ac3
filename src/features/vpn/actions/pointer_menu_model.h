#pragma once

#include "features/vpn/connect/action_dialogs.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QColor>
#include <QVariantList>

#include <vector>

namespace harlix {

// One entry of a pop-up menu; `key` names it (an action's text key).
struct PointerMenuEntry {
    QString key;
    QString label;
    bool danger = false;
    QString icon;
};

// The entries a PointerMenu shows, in order. Roles: key, label, danger, icon.
class PointerMenuModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QColor dangerColor READ dangerColor NOTIFY countChanged)

public:
    enum Role { KeyRole = Qt::UserRole + 1, LabelRole, DangerRole, IconRole };

    explicit PointerMenuModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    static std::vector<PointerMenuEntry> fromActions(const std::vector<RowAction>& actions);
    void setEntries(std::vector<PointerMenuEntry> entries);
    const std::vector<PointerMenuEntry>& entries() const { return entries_; }

    // Maps of {key, label, danger, icon}, as the dialog host sends them.
    Q_INVOKABLE void setList(const QVariantList& entries);
    Q_INVOKABLE QString keyAt(int index) const;
    int count() const { return int(entries_.size()); }
    // Red; lighter on a dark look, lightest on the seller palette.
    static QColor dangerColor();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    std::vector<PointerMenuEntry> entries_;
};

}  // namespace harlix
