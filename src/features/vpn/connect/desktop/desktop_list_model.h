#pragma once

#include "features/vpn/connect/desktop/desktop_list_plan.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QVariantMap>

#include <vector>

namespace harlix {

// One tab body as a flat list of blocks. A new plan arrives as removes, one reorder and inserts
// of ranges, then changes of the rows that stayed; it never resets, so the view keeps its
// delegates and its scroll offset across keystrokes and publishes.
class DesktopListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the desktop list's state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Counts the steps that changed anything, so that a binding reading a block through a call
    // is read again only then.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        KeyRole,
        TitleRole,
        CountRole,
        CollapsibleRole,
        CollapsedRole,
        PinnedRole,
        SpanRole,
        MeterRole,
        MetaRole,
        EndedRole,
        ActionsRole,
        BusyRole,
        TextRole,
        SectionRole,
        GroupIdRole,
        UriRole,
        HostRole,
        ProtoRole,
        PingRole,
        PingingRole,
        DnsRole,
        SelectedRole,
        ConnectedRole,
        TickedRole,
        SelectingRole,
        FreeRole,
        ImportedRole,
        DragRole,
        OptionsRole,
        ValueRole,
    };

    explicit DesktopListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return size(); }
    int revision() const { return revision_; }
    const DesktopPlan& blocks() const { return blocks_; }
    // The row of a key, or -1.
    Q_INVOKABLE int indexOf(const QString& key) const;
    // The block at a row by role name, for the pinned header's copy; empty out of range.
    Q_INVOKABLE QVariantMap get(int row) const;
    // The pinned header over the first visible row, or -1.
    // The pinned header over the first visible row, or -1; a scroll asks at every step, so the
    // answer for each row is worked out once per plan.
    Q_INVOKABLE int pinnedAt(int firstVisible) const;

    // Steps to the new plan; keys must be unique within it.
    void apply(DesktopPlan&& next);
    // The same from a plan kept elsewhere: only the blocks that come in or change are copied.
    void apply(const DesktopPlan& next);
    // The same, handing back the blocks shown before: those that leave are moved out, only the
    // ones that stay are copied.
    DesktopPlan applyKeepingOld(DesktopPlan&& next);
    // New latencies of rows in place, by ascending index: one change of the latency per run.
    void setPings(const std::vector<DesktopPingChange>& changes);

Q_SIGNALS:
    void countChanged();
    void revisionChanged();

private:
    static QString kindName(DesktopBlock::Kind kind);
    QVariant value(const DesktopBlock& b, int role) const;
    // Blocks are moved out of `next` when `owned` is it, else copied.
    void applyFrom(const DesktopPlan& next, DesktopPlan* owned);
    // Removes, one reorder and inserts; which rows of `next` were kept (the others came in).
    std::vector<char> step(const DesktopPlan& next, DesktopPlan* owned);

    // While removes run (from the end), the rows are the first `headSize_` blocks, then the kept
    // ones after them, whose places are gathered in reverse; while inserts run, the final rows made so far,
    // then the kept ones still to place. Each block moves once, however many ranges come and go.
    int size() const;
    const DesktopBlock& at(int row) const;

    DesktopPlan blocks_;
    DesktopPlan* keepOld_ = nullptr;  // where a step leaves the blocks shown before it
    bool removing_ = false;
    size_t headSize_ = 0;
    const std::vector<int>* tail_ = nullptr;
    bool inserting_ = false;
    const DesktopPlan* rest_ = nullptr;
    size_t restAt_ = 0;
    int revision_ = 0;
    mutable std::vector<int> pinnedOf_;
    mutable bool pinnedStale_ = true;
};

}  // namespace harlix
