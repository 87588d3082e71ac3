#include "features/vpn/connect/desktop/desktop_list_model.h"

#include <QVariantList>

#include <algorithm>
#include <iterator>

namespace harlix {

DesktopListModel::DesktopListModel(QObject* parent) : QAbstractListModel(parent) {}

int DesktopListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : size(); }

int DesktopListModel::size() const {
    if (removing_) return int(headSize_ + tail_->size());
    return int(blocks_.size()) + (inserting_ ? int(rest_->size() - restAt_) : 0);
}

const DesktopBlock& DesktopListModel::at(int row) const {
    const size_t r = size_t(row);
    if (removing_) return blocks_[r < headSize_ ? r : size_t((*tail_)[tail_->size() - 1 - (r - headSize_)])];
    return r < blocks_.size() ? blocks_[r] : (*rest_)[restAt_ + (r - blocks_.size())];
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
    return value(at(index.row()), role);
}

QHash<int, QByteArray> DesktopListModel::roleNames() const {
    static const QHash<int, QByteArray> names = {{KindRole, "kind"},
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
    return names;
}

int DesktopListModel::indexOf(const QString& key) const {
    const int n = size();
    for (int i = 0; i < n; ++i)
        if (at(i).key == key) return i;
    return -1;
}

QVariantMap DesktopListModel::get(int row) const {
    QVariantMap out;
    if (row < 0 || row >= size()) return out;
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        out.insert(QString::fromLatin1(it.value()), value(at(row), it.key()));
    return out;
}

int DesktopListModel::pinnedAt(int firstVisible) const {
    if (inserting_ || removing_ || firstVisible < 0 || firstVisible >= int(blocks_.size())) return -1;
    if (pinnedStale_) {
        pinnedOf_ = pinnedHeaders(blocks_);
        pinnedStale_ = false;
    }
    return pinnedOf_[size_t(firstVisible)];
}

namespace {

// The roles whose values differ between two blocks, as bits from KindRole on: a change told with
// its roles updates only the bindings that read them, where one without re-reads every role of
// every delegate (and lays out each text again).
static_assert(sizeof(DesktopBlock) == 392, "tell the new field's role in changedRoles");
quint64 changedRoles(const DesktopBlock& a, const DesktopBlock& b) {
    using M = DesktopListModel;
    quint64 bits = 0;
    const auto mark = [&bits](bool differs, int role) {
        if (differs) bits |= quint64(1) << (role - M::KindRole);
    };
    mark(a.kind != b.kind, M::KindRole);
    mark(a.keyHash != b.keyHash || !sameText(a.key, b.key), M::KeyRole);
    mark(!sameText(a.title, b.title), M::TitleRole);
    mark(a.count != b.count, M::CountRole);
    mark(a.collapsible != b.collapsible, M::CollapsibleRole);
    mark(a.collapsed != b.collapsed, M::CollapsedRole);
    mark(a.pinned != b.pinned, M::PinnedRole);
    mark(a.span != b.span, M::SpanRole);
    mark(a.meter != b.meter, M::MeterRole);
    mark(!sameText(a.meta, b.meta), M::MetaRole);
    mark(!sameText(a.ended, b.ended), M::EndedRole);
    mark(a.actions != b.actions, M::ActionsRole);
    mark(a.busy != b.busy, M::BusyRole);
    mark(!sameText(a.text, b.text), M::TextRole);
    mark(!sameText(a.section, b.section), M::SectionRole);
    mark(!sameText(a.groupId, b.groupId), M::GroupIdRole);
    mark(!sameText(a.uri, b.uri), M::UriRole);
    mark(!sameText(a.host, b.host), M::HostRole);
    mark(!sameText(a.proto, b.proto), M::ProtoRole);
    mark(a.ping != b.ping, M::PingRole);
    mark(a.pinging != b.pinging, M::PingingRole);
    mark(a.dns != b.dns, M::DnsRole);
    mark(a.selected != b.selected, M::SelectedRole);
    mark(a.connected != b.connected, M::ConnectedRole);
    mark(a.ticked != b.ticked, M::TickedRole);
    mark(a.selecting != b.selecting, M::SelectingRole);
    mark(a.free != b.free, M::FreeRole);
    mark(a.imported != b.imported, M::ImportedRole);
    mark(a.drag != b.drag, M::DragRole);
    mark(a.options != b.options, M::OptionsRole);
    mark(!sameText(a.value, b.value), M::ValueRole);
    return bits;
}

QList<int> rolesOf(quint64 bits) {
    QList<int> roles;
    for (int r = DesktopListModel::KindRole; bits; ++r, bits >>= 1)
        if (bits & 1) roles.append(r);
    return roles;
}

bool sameKey(const DesktopBlock& a, const DesktopBlock& b) {
    if (a.keyHash && b.keyHash && a.keyHash != b.keyHash) return false;
    return sameText(a.key, b.key);
}

// When one plan is the other with blocks only taken out, or only put in, the rest in their order
// (a letter typed or erased), one walk along both tells where each block goes. Keys are unique
// within a plan, so a match is the only one there is; false when the plans differ otherwise.
bool orderedWhere(const DesktopPlan& from, const DesktopPlan& to, std::vector<int>& where) {
    where.assign(from.size(), -1);
    size_t j = 0;
    if (to.size() <= from.size()) {
        for (size_t i = 0; i < from.size() && j < to.size(); ++i)
            if (sameKey(from[i], to[j])) where[i] = int(j++);
        return j == to.size();
    }
    for (size_t i = 0; i < from.size(); ++i) {
        while (j < to.size() && !sameKey(from[i], to[j])) ++j;
        if (j == to.size()) return false;
        where[i] = int(j++);
    }
    return true;
}

}  // namespace

std::vector<char> DesktopListModel::step(const DesktopPlan& next, DesktopPlan* owned) {
    // Where each block goes in the new plan, or -1: a walk, else one look-up per block.
    std::vector<int> where;
    if (!orderedWhere(blocks_, next, where)) {
        QHash<HashedKey, int> nextAt;
        nextAt.reserve(qsizetype(next.size()));
        for (size_t i = 0; i < next.size(); ++i) nextAt.insert(hashedKey(next[i]), int(i));
        where.clear();
        where.reserve(blocks_.size());
        for (const DesktopBlock& b : blocks_) where.push_back(nextAt.value(hashedKey(b), -1));
    }

    const bool removes = std::find(where.begin(), where.end(), -1) != where.end();
    if (keepOld_ && !removes) *keepOld_ = blocks_;
    // Removes, from the end so that the rows before each range keep their numbers.
    if (removes) {
        // The kept blocks stay in place until the removes are told; only their places move.
        std::vector<int> tail;
        tail.reserve(blocks_.size());
        headSize_ = blocks_.size();
        tail_ = &tail;
        removing_ = true;
        for (int i = int(blocks_.size()) - 1; i >= 0;) {
            if (where[size_t(i)] >= 0) {
                tail.push_back(i);
                headSize_ = size_t(i);
                --i;
                continue;
            }
            int first = i;
            while (first > 0 && where[size_t(first - 1)] < 0) --first;
            beginRemoveRows(QModelIndex(), first, i);
            headSize_ = size_t(first);
            endRemoveRows();
            i = first - 1;
        }
        removing_ = false;
        tail_ = nullptr;
        DesktopPlan stay;
        stay.reserve(tail.size());
        for (auto it = tail.rbegin(); it != tail.rend(); ++it) {
            if (keepOld_)
                stay.push_back(blocks_[size_t(*it)]);
            else
                stay.push_back(std::move(blocks_[size_t(*it)]));
        }
        if (keepOld_) *keepOld_ = std::move(blocks_);
        blocks_ = std::move(stay);
    }

    // What stayed, in the new order when that differs (a sort, a reorder): one layout change.
    std::vector<int> target;
    target.reserve(blocks_.size());
    for (int w : where)
        if (w >= 0) target.push_back(w);
    if (!std::is_sorted(target.begin(), target.end())) {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // The targets are distinct rows of the new plan: placing each there sorts them in one pass.
        std::vector<int> byTarget(next.size(), -1);
        for (size_t i = 0; i < target.size(); ++i) byTarget[size_t(target[i])] = int(i);
        std::vector<int> order;
        order.reserve(blocks_.size());
        for (int i : byTarget)
            if (i >= 0) order.push_back(i);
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

    // Inserts: the blocks left are now the new plan's kept ones, in its order. The final list is
    // made front to back; a vector insert per range moved the tail each time.
    std::vector<char> kept(next.size(), 0);
    for (int t : target) kept[size_t(t)] = 1;
    if (std::find(kept.begin(), kept.end(), 0) != kept.end()) {
        DesktopPlan rest = std::move(blocks_);
        blocks_ = DesktopPlan();
        blocks_.reserve(next.size());
        rest_ = &rest;
        restAt_ = 0;
        inserting_ = true;
        for (size_t i = 0; i < next.size();) {
            if (kept[i]) {
                blocks_.push_back(std::move(rest[restAt_++]));
                ++i;
                continue;
            }
            size_t end = i;
            while (end < next.size() && !kept[end]) ++end;
            beginInsertRows(QModelIndex(), int(i), int(end) - 1);
            if (owned)
                std::move(owned->begin() + qsizetype(i), owned->begin() + qsizetype(end),
                          std::back_inserter(blocks_));
            else
                blocks_.insert(blocks_.end(), next.begin() + qsizetype(i), next.begin() + qsizetype(end));
            endInsertRows();
            i = end;
        }
        inserting_ = false;
        rest_ = nullptr;
    }
    return kept;
}

void DesktopListModel::setPings(const std::vector<DesktopPingChange>& changes) {
    if (changes.empty()) return;
    for (size_t i = 0; i < changes.size();) {
        size_t end = i;
        while (end < changes.size() && changes[end].at == changes[i].at + int(end - i)) {
            blocks_[size_t(changes[end].at)].ping = changes[end].ping;
            ++end;
        }
        Q_EMIT dataChanged(index(changes[i].at), index(changes[end - 1].at), {PingRole});
        i = end;
    }
    ++revision_;
    Q_EMIT revisionChanged();
}

void DesktopListModel::apply(DesktopPlan&& next) { applyFrom(next, &next); }

DesktopPlan DesktopListModel::applyKeepingOld(DesktopPlan&& next) {
    DesktopPlan old;
    keepOld_ = &old;
    applyFrom(next, &next);
    keepOld_ = nullptr;
    return old;
}

void DesktopListModel::apply(const DesktopPlan& next) { applyFrom(next, nullptr); }

void DesktopListModel::applyFrom(const DesktopPlan& next, DesktopPlan* owned) {
    const int before = int(blocks_.size());

    // A publish that moves nothing (latencies while in list order, a selection) needs no index
    // of the keys.
    bool sameKeys = blocks_.size() == next.size();
    for (size_t i = 0; sameKeys && i < next.size(); ++i) sameKeys = blocks_[i].key == next[i].key;
    if (sameKeys && keepOld_) *keepOld_ = blocks_;
    const std::vector<char> kept = sameKeys ? std::vector<char>(next.size(), 1) : step(next, owned);
    bool touched = !sameKeys;

    // Changes of the blocks that stayed, one signal per run; inserted ones may be moved out of
    // `next`, so only kept ones are compared.
    for (size_t i = 0; i < next.size();) {
        if (!kept[i] || blocks_[i] == next[i]) {
            ++i;
            continue;
        }
        size_t end = i;
        quint64 roles = 0;
        while (end < next.size() && kept[end] && !(blocks_[end] == next[end])) {
            roles |= changedRoles(blocks_[end], next[end]);
            if (owned)
                blocks_[end] = std::move((*owned)[end]);
            else
                blocks_[end] = next[end];
            ++end;
        }
        Q_EMIT dataChanged(index(int(i)), index(int(end) - 1), rolesOf(roles));
        touched = true;
        i = end;
    }
    if (int(blocks_.size()) != before) Q_EMIT countChanged();
    if (touched) {
        pinnedStale_ = true;
        ++revision_;
        Q_EMIT revisionChanged();
    }
}

}  // namespace harlix
