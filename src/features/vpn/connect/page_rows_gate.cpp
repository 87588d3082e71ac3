/*
 * Stands between a page's list and its row model and holds back content changes while the page is
 * closed. Data and layout changes then only set a held flag, and opening the gate answers it with
 * one refresh of all rows. Inserts, removals, moves and resets pass through even when closed,
 * because the row count is read straight from the source. No row is copied: each read goes on to
 * the source.
 */
#include "features/vpn/connect/page_rows_gate.h"

namespace harlix {

PageRowsGate::PageRowsGate(QObject* parent) : QAbstractListModel(parent) {}

void PageRowsGate::setSource(QAbstractItemModel* source) {
    if (source == source_) return;
    beginResetModel();
    // The old source is cut off before the new one is wired, or its signals would go on changing
    // this model's rows.
    for (const QMetaObject::Connection& c : std::as_const(wires_)) disconnect(c);
    wires_.clear();
    source_ = source;
    if (source_) _wire();
    const bool wasHeld = held_;
    // The reset makes the view read everything again, so nothing is left to catch up on. The
    // change is announced only after the reset has ended.
    held_ = false;
    endResetModel();
    Q_EMIT sourceChanged();
    if (wasHeld) Q_EMIT heldChanged();
}

void PageRowsGate::_wire() {
    QAbstractItemModel* s = source_;
    wires_ << connect(s, &QAbstractItemModel::dataChanged, this,
                      [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                          // Which rows and roles changed is not recorded, just that something did.
                          if (!open_) {
                              _hold();
                              return;
                          }
                          Q_EMIT dataChanged(index(from.row()), index(to.row()), roles);
                      });
    // A reordering handed on as the source gives it, so that the list treats it as before.
    wires_ << connect(s, &QAbstractItemModel::layoutAboutToBeChanged, this,
                      [this](const QList<QPersistentModelIndex>&, QAbstractItemModel::LayoutChangeHint hint) {
                          if (open_) Q_EMIT layoutAboutToBeChanged({}, hint);
                      });
    wires_ << connect(s, &QAbstractItemModel::layoutChanged, this,
                      [this](const QList<QPersistentModelIndex>&, QAbstractItemModel::LayoutChangeHint hint) {
                          if (!open_) {
                              _hold();
                              return;
                          }
                          Q_EMIT layoutChanged({}, hint);
                      });
    // Passed on whether open or closed: a skipped insert would leave the view with fewer rows than
    // `rowCount` reports.
    wires_ << connect(s, &QAbstractItemModel::rowsAboutToBeInserted, this,
                      [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    wires_ << connect(s, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    wires_ << connect(s, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                      [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); });
    wires_ << connect(s, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    wires_ << connect(s, &QAbstractItemModel::rowsAboutToBeMoved, this,
                      [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                          // Rows are numbered alike on both sides, so the target goes through
                          // unchanged.
                          beginMoveRows({}, first, last, {}, to);
                      });
    wires_ << connect(s, &QAbstractItemModel::rowsMoved, this, [this] { endMoveRows(); });
    wires_ << connect(s, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    wires_ << connect(s, &QAbstractItemModel::modelReset, this, [this] {
        const bool wasHeld = held_;
        // A reset replaces what was held, so opening later needs no further refresh.
        held_ = false;
        endResetModel();
        if (wasHeld) Q_EMIT heldChanged();
    });
    // Gone with its owner: the page shows nothing rather than read a freed model.
    wires_ << connect(s, &QObject::destroyed, this, [this] {
        beginResetModel();
        // Only the handles are dropped; Qt itself ends the connections of a destroyed sender.
        wires_.clear();
        held_ = false;
        endResetModel();
        Q_EMIT sourceChanged();
    });
}

void PageRowsGate::_hold() {
    // Further changes while held are silent, so `heldChanged` comes once per hold.
    if (held_) return;
    held_ = true;
    Q_EMIT heldChanged();
}

void PageRowsGate::setOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    Q_EMIT openChanged();
    // Closing has nothing to send, and neither does opening when nothing was held back.
    if (!open_ || !held_) return;
    held_ = false;
    // Without roles the signal means that any role may have changed. Five rows give the range 0 to
    // 4, and with no rows there is no valid index to name, so nothing is sent.
    if (const int n = rowCount(); n > 0) Q_EMIT dataChanged(index(0), index(n - 1));
    Q_EMIT heldChanged();
}

int PageRowsGate::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !source_ ? 0 : source_->rowCount();
}

QVariant PageRowsGate::data(const QModelIndex& index, int role) const {
    if (!source_ || !index.isValid()) return {};
    // An index belongs to the model that made it, so the source needs its own for the same row.
    return source_->data(source_->index(index.row(), 0), role);
}

QHash<int, QByteArray> PageRowsGate::roleNames() const {
    return source_ ? source_->roleNames() : QHash<int, QByteArray>{};
}

}  // namespace harlix
