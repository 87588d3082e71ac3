#include "features/vpn/connect/desktop/desktop_list_model.h"

#include <QVariantList>

#include <algorithm>
#include <iterator>

namespace harlix {

DesktopListModel::DesktopListModel(QObject* parent) : QAbstractListModel(parent) {}

int DesktopListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(blocks_.size());
}

QString DesktopListModel::kindName(DesktopBlock::Kind kind) {
    using Kind = DesktopBlock::Kind;
    switch (kind) {
        case Kind::chips:
            return QStringLiteral("chips");
        case Kind::header:
            return QStringLiteral("header");
        case Kind::note:
            return QStringLiteral("note");
        case Kind::info:
            return QStringLiteral("info");
        case Kind::noMatch:
            return QStringLiteral("noMatch");
        case Kind::empty:
            return QStringLiteral("empty");
        case Kind::row:
            return QStringLiteral("row");
        case Kind::placeholder:
            return QStringLiteral("placeholder");
    }
    return QString();
}

QVariant DesktopListModel::value(const DesktopBlock& b, int role) const {
    switch (role) {
        case KindRole:
            return kindName(b.kind);
        case KeyRole:
            return b.key;
        case TitleRole:
            return b.title;
        case CountRole:
            return b.count;
        case CollapsibleRole:
            return b.collapsible;
        case CollapsedRole:
            return b.collapsed;
        case PinnedRole:
            return b.pinned;
        case SpanRole:
            return b.span;
        case MeterRole:
            return b.meter ? *b.meter : -1.0;
        case MetaRole:
            return b.meta;
        case EndedRole:
            return b.ended;
        case ActionsRole:
            return b.actions;
        case BusyRole:
            return b.busy;
        case TextRole:
            return b.text;
        case SectionRole:
            return b.section;
        case GroupIdRole:
            return b.groupId;
        case UriRole:
            return b.uri;
        case HostRole:
            return b.host;
        case ProtoRole:
            return b.proto;
        case PingRole:
            return b.ping ? *b.ping : -1;
        case PingingRole:
            return b.pinging;
        case DnsRole:
            return b.dns;
        case SelectedRole:
            return b.selected;
        case ConnectedRole:
            return b.connected;
        case TickedRole:
            return b.ticked;
        case SelectingRole:
            return b.selecting;
        case FreeRole:
            return b.free;
        case ImportedRole:
            return b.imported;
        case DragRole:
            return b.drag ? *b.drag : -1;
        case OptionsRole: {
            QVariantList out;
            for (const auto& [id, label] : b.options)
                out.append(QVariantMap{{QStringLiteral("value"), id}, {QStringLiteral("label"), label}});
            return out;
        }
        case ValueRole:
            return b.value;
        default:
            return QVariant();
    }
}

QVariant DesktopListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    return value(blocks_[size_t(index.row())], role);
}

QHash<int, QByteArray> DesktopListModel::roleNames() const {
    return {{KindRole, "kind"},
            {KeyRole, "key"},
            {TitleRole, "title"},
            {CountRole, "count"},
            {CollapsibleRole, "collapsible"},
            {CollapsedRole, "collapsed"},
            {PinnedRole, "pinned"},
            {SpanRole, "span"},
            {MeterRole, "meter"},
            {MetaRole, "meta"},
            {EndedRole, "ended"},
            {ActionsRole, "actions"},
            {BusyRole, "busy"},
            {TextRole, "text"},
            {SectionRole, "section"},
            {GroupIdRole, "groupId"},
            {UriRole, "uri"},
            {HostRole, "host"},
            {ProtoRole, "proto"},
            {PingRole, "ping"},
            {PingingRole, "pinging"},
            {DnsRole, "dns"},
            {SelectedRole, "selected"},
            {ConnectedRole, "connected"},
            {TickedRole, "ticked"},
            {SelectingRole, "selecting"},
            {FreeRole, "free"},
            {ImportedRole, "imported"},
            {DragRole, "drag"},
            {OptionsRole, "options"},
            {ValueRole, "value"}};
}

int DesktopListModel::indexOf(const QString& key) const {
    for (size_t i = 0; i < blocks_.size(); ++i)
        if (blocks_[i].key == key) return int(i);
    return -1;
}

QVariantMap DesktopListModel::get(int row) const {
    QVariantMap out;
    if (row < 0 || row >= int(blocks_.size())) return out;
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        out.insert(QString::fromLatin1(it.value()), value(blocks_[size_t(row)], it.key()));
    return out;
}

void DesktopListModel::apply(DesktopPlan next) {
    const int before = int(blocks_.size());
    QHash<QString, int> nextAt;
    nextAt.reserve(qsizetype(next.size()));
    for (size_t i = 0; i < next.size(); ++i) nextAt.insert(next[i].key, int(i));

    // Removes, from the end so that the rows before each range keep their numbers.
    for (int i = int(blocks_.size()) - 1; i >= 0;) {
        if (nextAt.contains(blocks_[size_t(i)].key)) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !nextAt.contains(blocks_[size_t(first - 1)].key)) --first;
        beginRemoveRows(QModelIndex(), first, i);
        blocks_.erase(blocks_.begin() + first, blocks_.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }

    // What stayed, in the new order when that differs (a sort, a reorder): one layout change.
    std::vector<int> target;
    target.reserve(blocks_.size());
    for (const DesktopBlock& b : blocks_) target.push_back(nextAt.value(b.key));
    if (!std::is_sorted(target.begin(), target.end())) {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> order(blocks_.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return target[size_t(a)] < target[size_t(b)]; });
        std::vector<int> newRowOf(order.size());
        for (size_t r = 0; r < order.size(); ++r) newRowOf[size_t(order[r])] = int(r);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& ix : from) to.append(index(newRowOf[size_t(ix.row())], ix.column()));
        changePersistentIndexList(from, to);
        DesktopPlan moved;
        moved.reserve(blocks_.size());
        for (int r : order) moved.push_back(std::move(blocks_[size_t(r)]));
        blocks_ = std::move(moved);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // Inserts: the blocks left are now the new plan's kept ones, in its order.
    std::vector<char> kept(next.size(), 0);
    for (int t : target) kept[size_t(t)] = 1;
    for (size_t i = 0; i < next.size();) {
        if (kept[i]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < next.size() && !kept[end]) ++end;
        beginInsertRows(QModelIndex(), int(i), int(end) - 1);
        blocks_.insert(blocks_.begin() + qsizetype(i), std::make_move_iterator(next.begin() + qsizetype(i)),
                       std::make_move_iterator(next.begin() + qsizetype(end)));
        endInsertRows();
        i = end;
    }

    // Changes of the blocks that stayed, one signal per run; inserted ones were moved out of `next`.
    for (size_t i = 0; i < next.size();) {
        if (!kept[i] || blocks_[i] == next[i]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < next.size() && kept[end] && !(blocks_[end] == next[end])) {
            blocks_[end] = std::move(next[end]);
            ++end;
        }
        Q_EMIT dataChanged(index(int(i)), index(int(end) - 1));
        i = end;
    }
    if (int(blocks_.size()) != before) Q_EMIT countChanged();
}

}  // namespace harlix
