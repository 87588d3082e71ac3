#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>

namespace harlix {

// A page's rows as its list reads them. Closed, it holds back what only changes rows' contents
// (their data, a reordering) and hands it on as one change of every row when it opens again;
// rows coming and going pass at once, so the list always counts what its model counts. A pager
// keeps its pages made: those out of sight would otherwise rebind every row of theirs on each
// republication of the lists.
class PageRowsGate : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY openChanged)
    Q_PROPERTY(bool held READ held NOTIFY heldChanged)

public:
    explicit PageRowsGate(QObject* parent = nullptr);

    QAbstractItemModel* source() const { return source_; }
    void setSource(QAbstractItemModel* source);
    bool isOpen() const { return open_; }
    void setOpen(bool open);
    // Contents changed while closed, not yet handed on.
    bool held() const { return held_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void sourceChanged();
    void openChanged();
    void heldChanged();

private:
    void _hold();
    void _wire();

    QPointer<QAbstractItemModel> source_;
    QList<QMetaObject::Connection> wires_;
    bool open_ = true;
    bool held_ = false;
};

}  // namespace harlix
