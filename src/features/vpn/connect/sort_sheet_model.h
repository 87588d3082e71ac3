#pragma once

#include "core/state/notifier.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harlix {

struct SortItem {
    QString id;
    QString label;
};

// The reorder sheet's lines. It keeps no order of its own: it reads the store's on every change,
// and each move hands the whole new order to the store at once. A new order of the same lines
// moves rows rather than resetting: a reset made every shown line anew at each drop.
class SortSheetModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the actions")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString icon READ icon CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, LabelRole, CanMoveUpRole, CanMoveDownRole };

    struct Source {
        std::function<std::vector<SortItem>()> items;
        std::function<void(QStringList ids)> reorder;
        std::shared_ptr<NotifierBase> changes;  // may be null
    };

    SortSheetModel(QString title, QString icon, Source source, QObject* parent = nullptr);

    // The order after moving the line at `from` to `to` (clamped to the list); none when `from`
    // is no line.
    static std::optional<QStringList> moved(const QStringList& ids, int from, int to);

    const std::vector<SortItem>& items() const { return items_; }
    QString title() const { return title_; }
    QString icon() const { return icon_; }
    int count() const { return int(items_.size()); }

    Q_INVOKABLE void moveUp(int index);
    Q_INVOKABLE void moveDown(int index);
    // A drop: `to` is the place in the list without the moved line.
    Q_INVOKABLE void drop(int from, int to);
    Q_INVOKABLE void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    void _move(int from, int to);
    // Takes a new order of the same lines as row moves, so the list keeps its line items; false
    // when lines came or went.
    bool _follow(const std::vector<SortItem>& next);

    QString title_;
    QString icon_;
    Source source_;
    std::vector<SortItem> items_;
};

}  // namespace harlix
