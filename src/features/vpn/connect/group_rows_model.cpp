#include "features/vpn/connect/group_rows_model.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace harlix {

namespace {

// Row identities to small numbers (occurrence counts, positions), asked once or twice per row of
// every update: open addressing in two flat arrays, where a general hash cost each row a few
// cache misses. Never holds more than half of its slots.
class IdTable {
public:
    void reset(std::size_t most) {
        std::size_t want = 16;
        while (want < 2 * most) want <<= 1;
        // A smaller table uses the front of the one there is: each section asks for its own.
        if (keys_.size() >= want) {
            std::fill(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(want), kEmpty);
        } else {
            keys_.assign(want, kEmpty);
            values_.assign(want, 0);
        }
        mask_ = want - 1;
    }
    // The value under `key`, 0 for a key not there yet.
    int& operator[](quint64 key) {
        std::size_t at = slotOf(key);
        while (keys_[at] != kEmpty && keys_[at] != key) at = (at + 1) & mask_;
        if (keys_[at] == kEmpty) {
            keys_[at] = key;
            values_[at] = 0;
        }
        return values_[at];
    }
    const int* find(quint64 key) const {
        for (std::size_t at = slotOf(key); keys_[at] != kEmpty; at = (at + 1) & mask_)
            if (keys_[at] == key) return &values_[at];
        return nullptr;
    }
    bool contains(quint64 key) const { return find(key) != nullptr; }

private:
    static constexpr quint64 kEmpty = ~quint64(0);
    std::size_t slotOf(quint64 key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 29) & mask_;
    }
    std::vector<quint64> keys_;
    std::vector<int> values_;
    std::size_t mask_ = 0;
};

QString kindName(GroupRowKind kind) {
    switch (kind) {
        case GroupRowKind::groupHeader:
            return QStringLiteral("group");
        case GroupRowKind::autoChoice:
            return QStringLiteral("auto");
        case GroupRowKind::info:
            return QStringLiteral("info");
        case GroupRowKind::sectionHeader:
            return QStringLiteral("header");
        case GroupRowKind::server:
            return QStringLiteral("server");
    }
    return QStringLiteral("server");
}

// Texts of one update are mostly the very texts of the last one.
bool sameText(const QString& a, const QString& b) {
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

// A text kept as given: one already at the same characters, which it owns, is the same text,
// and skipping it spares the two reference counts an assignment costs.
void keepText(QString& kept, const QString& given) {
    // Sharing the very text owns it; asking the capacity reads the text's header.
    const bool same = kept.constData() == given.constData() && kept.size() == given.size() &&
                      (kept.isSharedWith(given) || kept.isEmpty() || kept.capacity() > 0);
    if (!same) kept = given;
}

// `to` becomes `from`, left alone when it already holds the very same text: told by the
// pointers alone, without reading the texts' headers.
void setText(QString& to, const QString& from) {
    if (to.isEmpty() && from.isEmpty()) return;
    if (to.isSharedWith(from) && to.constData() == from.constData() && to.size() == from.size()) return;
    to = from;
}

// `kept` becomes a copy of `given`: mostly the same texts with other latencies.
void keepRows(std::vector<PingedConfig>& kept, const std::vector<PingedConfig>& given) {
    kept.resize(given.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        PingedConfig& to = kept[i];
        const PingedConfig& from = given[i];
        keepText(to.entry.remark, from.entry.remark);
        keepText(to.entry.uri, from.entry.uri);
        to.ping = from.ping;
        to.pinging = from.pinging;
    }
}

// Whether a number is there twice. A memo's numbers are mostly close together: marked then in
// a bitmap; when they are spread out, the answer is yes, as if they repeated.
template <typename Rows, typename IdOf>
bool mayRepeat(const Rows& rows, IdOf idOf) {
    if (rows.size() < 2) return false;
    quint32 low = ~0u, high = 0;
    for (const auto& r : rows) {
        low = std::min(low, idOf(r));
        high = std::max(high, idOf(r));
    }
    const std::size_t span = std::size_t(high - low) + 1;
    if (span > 8 * rows.size() + 256) return true;
    std::vector<quint64> marks((span + 63) / 64, 0);
    for (const auto& r : rows) {
        const quint32 at = idOf(r) - low;
        quint64& word = marks[at / 64];
        const quint64 bit = quint64(1) << (at % 64);
        if (word & bit) return true;
        word |= bit;
    }
    return false;
}

// An identity: what kind of line, whose prefix, which occurrence, which link.
constexpr quint64 kGroupTag = 1, kAutoTag = 2, kInfoTag = 3, kFlatTag = 4, kSectionTag = 16;
quint64 identity(quint64 tag, quint32 occurrence, quint32 link) {
    return (tag << 48) | (quint64(occurrence & 0xFFFF) << 32) | link;
}

}  // namespace

QString GroupRowItem::key() const {
    if (occurrence < 0) return keyPrefix;
    return keyPrefix + QLatin1Char('|') + uri + QLatin1Char('|') + QString::number(occurrence);
}

bool GroupRowItem::operator==(const GroupRowItem& o) const {
    return id == o.id && kind == o.kind && occurrence == o.occurrence && ping == o.ping &&
           pinging == o.pinging && active == o.active && checked == o.checked && selected == o.selected &&
           count == o.count && collapsed == o.collapsed && line == o.line && sameText(uri, o.uri) &&
           sameText(title, o.title) && sameText(keyPrefix, o.keyPrefix) &&
           sameText(sectionKey, o.sectionKey) && sameText(lineText, o.lineText) &&
           sameText(actionText, o.actionText) && sameText(flag, o.flag) && swipe == o.swipe &&
           mark == o.mark && readerPing == o.readerPing;
}

GroupRowsModel::GroupRowsModel(QObject* parent) : QAbstractListModel(parent) {}

GroupRowsModel::~GroupRowsModel() { Q_EMIT retiring(); }

bool GroupRowsModel::sameAsGiven(const ConfigGroup& group, const GroupRowsInputs& in,
                                 const Strings& texts) const {
    if (!given_) return false;
    const Given& g = *given_;
    const GroupRowsInputs& was = given_->inputs;
    if (given_->column != texts.column() || !sameText(g.id, group.id) || !sameText(g.name, group.name) ||
        g.endedReason != group.endedReason || g.rows.size() != group.configs.size())
        return false;
    const auto sameEntry = [](const std::optional<ConfigEntry>& a, const std::optional<ConfigEntry>& b) {
        return a.has_value() == b.has_value() &&
               (!a || (sameText(a->uri, b->uri) && sameText(a->remark, b->remark)));
    };
    if (!sameText(was.selectedKey, in.selectedKey) || was.status != in.status ||
        was.reconnecting != in.reconnecting || was.internetOk != in.internetOk ||
        !sameEntry(was.autoPick, in.autoPick) || was.stalled != in.stalled ||
        was.groupByProtocol != in.groupByProtocol || was.holding != in.holding ||
        was.collapsedSections != in.collapsedSections || was.selecting != in.selecting ||
        was.checkedUris != in.checkedUris || was.groupHeader != in.groupHeader)
        return false;
    for (size_t i = 0; i < group.configs.size(); ++i) {
        const PingedConfig& a = g.rows[i];
        const PingedConfig& b = group.configs[i];
        if (a.ping != b.ping || a.pinging != b.pinging || !sameText(a.entry.uri, b.entry.uri) ||
            !sameText(a.entry.remark, b.entry.remark))
            return false;
    }
    return true;
}

GroupRowsModel::Update GroupRowsModel::update(const ConfigGroup& group, const GroupRowsInputs& inputs,
                                              const Strings& texts) {
    if (sameAsGiven(group, inputs, texts)) return {lastHeld_, false, memory_.epoch};
    // Assigned over the last one: its rows' storage is used again.
    if (!given_) given_.emplace();
    given_->id = group.id;
    given_->name = group.name;
    given_->endedReason = group.endedReason;
    keepRows(given_->rows, group.configs);
    given_->inputs = inputs;
    given_->column = texts.column();
    AutoRowView autoRow = autoRowView(group,
                                      {.selectedKey = inputs.selectedKey,
                                       .status = inputs.status,
                                       .reconnecting = inputs.reconnecting,
                                       .internetOk = inputs.internetOk,
                                       .autoPick = inputs.autoPick,
                                       .stalled = inputs.stalled,
                                       .selecting = inputs.selecting},
                                      texts, &facts_);

    // Each link asked once; what the steps below need of it goes along with its row.
    // The rows are not copied: the group outlives the update.
    std::vector<PingedConfig> info;
    std::vector<LinkedRow> infoLinks;
    std::vector<LinkedRow> servers;
    servers.reserve(group.configs.size());
    for (const PingedConfig& row : group.configs) {
        const RowLinkFacts::Facts& f = facts_.of(row.entry.uri);
        if (f.info) {
            info.push_back(row);
            infoLinks.push_back({&row, {f.id, f.kind}});
        } else {
            servers.push_back({&row, {f.id, f.kind}});
        }
    }

    const int epochBefore = memory_.epoch;
    HeldLinkedRows held = heldOrder(memory_, std::move(servers), inputs.holding);
    bool anyHeld = held.held;

    // Occurrence counts per link, for keys that tell two rows of one link apart; counted only
    // when a link may be there twice (seldom).
    const auto idOf = [](const LinkedRow& r) { return r.link.id; };
    const bool repeats = mayRepeat(infoLinks, idOf) || mayRepeat(held.rows, idOf);
    IdTable seen;
    const auto count = [&](std::size_t most) {
        if (repeats) seen.reset(most);
    };
    count(group.configs.size());
    // By its place, not a copy of its link: a copy costs a reference count per row.
    const auto rowRef = [&](const LinkedRow& r, quint64 tag) {
        const quint32 link = r.link.id;
        const int n = repeats ? seen[link]++ : 0;
        return RowRef{static_cast<size_t>(r.row - group.configs.data()), n,
                      identity(tag, static_cast<quint32>(n), link)};
    };
    // Items are written over the spare ones, every field of them.
    std::vector<GroupRowItem> next = std::move(spare_);
    size_t filled = 0;
    const auto put = [&]() -> GroupRowItem& {
        if (filled == next.size()) next.emplace_back();
        return next[filled++];
    };
    const auto rowItem = [&](GroupRowKind kind, const RowRef& ref, const QString& prefix,
                             const PingedConfig& row, const QString& section) {
        GroupRowItem& item = put();
        item.kind = kind;
        item.id = ref.id;
        setText(item.keyPrefix, prefix);
        item.occurrence = ref.occurrence;
        setText(item.title, row.entry.remark);
        setText(item.uri, row.entry.uri);
        item.ping = row.ping;
        item.pinging = row.pinging;
        item.active = kind == GroupRowKind::server && row.entry.uri == inputs.selectedKey;
        item.checked = inputs.selecting && inputs.checkedUris.contains(row.entry.uri);
        item.selected = inputs.selecting ? item.checked : item.active;
        setText(item.sectionKey, section);
        item.count = 0;
        item.collapsed = false;
        item.line = AutoLine::autoSub;
        setText(item.lineText, QString());
        setText(item.actionText, QString());
        setText(item.flag, QString());
        item.swipe = kind == GroupRowKind::server && !inputs.selecting;
        item.mark = kind == GroupRowKind::server && inputs.selecting;
        // A row being measured shows a spinner there, and a second ping would only restart it.
        item.readerPing = item.swipe && !row.pinging;
    };

    // Group and automatic rows, and a header per protocol section (a few dozen protocols at most).
    next.reserve(held.rows.size() + info.size() + 2 + (inputs.groupByProtocol ? 32 : 0));
    const bool folded = inputs.groupHeader && inputs.collapsedSections.contains(group.id);
    if (inputs.groupHeader) {
        GroupRowItem head;
        head.kind = GroupRowKind::groupHeader;
        head.id = identity(kGroupTag, 0, 0);
        head.keyPrefix = group.id + QStringLiteral("|group");
        head.title = group.name;
        head.count = static_cast<int>(held.rows.size());
        head.collapsed = folded;
        head.sectionKey = group.id;  // the key that folds the group
        put() = std::move(head);
    }
    if (autoRow.shown) {
        GroupRowItem item;
        item.kind = GroupRowKind::autoChoice;
        item.id = identity(kAutoTag, 0, 0);
        item.keyPrefix = autoKey(group.id);
        item.title = autoRow.title;
        item.active = autoRow.selected;
        item.selected = autoRow.selected;
        item.line = autoRow.line;
        item.lineText = autoRow.lineText;
        item.actionText = autoRow.actionText;
        item.flag = autoRow.flag;
        put() = std::move(item);
    }
    // Information rows are never moved; their keys only tell the view which is which.
    const QString infoPrefix = group.id + QStringLiteral("|info");
    for (size_t i = 0; i < info.size(); ++i)
        rowItem(GroupRowKind::info, rowRef(infoLinks[i], kInfoTag), infoPrefix, info[i], QString());
    count(group.configs.size());

    std::optional<std::vector<SectionShape>> shapes;
    std::vector<RowRef> flat;
    if (inputs.groupByProtocol) {
        StableLinkedSections stable = stableProtocolSections(memory_, std::move(held.rows), facts_,
                                                             inputs.holding, texts.t("protoOther"));
        anyHeld = anyHeld || stable.held;
        shapes.emplace();
        shapes->reserve(stable.sections.size());
        for (const LinkedSection& s : stable.sections) {
            auto label = labels_.find(s.label);
            if (label == labels_.end())
                label = labels_.insert(s.label, {static_cast<quint32>(labels_.size()), {}, {}, {}});
            if (!sameText(label->groupId, group.id) || label->key.isEmpty()) {
                label->groupId = group.id;
                label->key = sectionKey(group.id, s.label);
                label->head = label->key + QStringLiteral("|head");
            }
            const quint64 tag = kSectionTag + label->id;
            SectionShape shape{label->key, s.label, s.order, {}};
            shape.rows.reserve(s.rows.size());
            count(s.rows.size());
            for (const LinkedRow& r : s.rows) shape.rows.push_back(rowRef(r, tag));
            const bool collapsed = inputs.collapsedSections.contains(shape.key);
            GroupRowItem head;
            head.kind = GroupRowKind::sectionHeader;
            head.id = identity(tag, 0xFFFF, 0);
            head.keyPrefix = label->head;
            head.title = s.label;
            head.sectionKey = shape.key;
            head.count = static_cast<int>(s.rows.size());
            head.collapsed = collapsed;
            put() = std::move(head);
            if (!collapsed)
                for (size_t i = 0; i < s.rows.size(); ++i)
                    rowItem(GroupRowKind::server, shape.rows[i], shape.key, *s.rows[i].row, shape.key);
            shapes->push_back(std::move(shape));
        }
    } else {
        flat.reserve(held.rows.size());
        for (const LinkedRow& r : held.rows) {
            flat.push_back(rowRef(r, kFlatTag));
            rowItem(GroupRowKind::server, flat.back(), group.id, *r.row, QString());
        }
    }
    next.resize(filled);
    if (folded) next.resize(1);  // the orders above still run, so that unfolding finds them current

    const bool shapeChanged = shapes_ != shapes || flat_ != flat || groupId_ != group.id;
    const bool others = shapeChanged || autoRow_ != autoRow || epochBefore != memory_.epoch ||
                        lastHeld_ != anyHeld || info_.size() != info.size();
    groupId_ = group.id;
    autoRow_ = std::move(autoRow);
    info_ = std::move(info);
    // Taken also when the same: the places are into the rows just given.
    shapes_ = std::move(shapes);
    flat_ = std::move(flat);
    if (shapeChanged) spelled_ = false;
    lastHeld_ = anyHeld;
    facts_.prune(static_cast<qsizetype>(group.configs.size()));
    const bool rowsChanged = next != items_;
    if (epochBefore != memory_.epoch) noteResort();
    if (rowsChanged)
        publish(std::move(next));
    else
        spare_ = std::move(next);
    const bool changed = rowsChanged || others;
    if (changed) Q_EMIT published();
    return {anyHeld, changed, memory_.epoch};
}

const std::optional<std::vector<ShownSection>>& GroupRowsModel::sections() const {
    if (!spelled_) {
        sections_.reset();
        flatKeys_.reset();
        const auto keyOf = [this](const QString& prefix, const RowRef& r) {
            return prefix + QLatin1Char('|') + given_->rows[r.at].entry.uri + QLatin1Char('|') +
                   QString::number(r.occurrence);
        };
        if (shapes_) {
            sections_.emplace();
            for (const SectionShape& s : *shapes_) {
                QStringList keys;
                keys.reserve(static_cast<qsizetype>(s.rows.size()));
                for (const RowRef& r : s.rows) keys.append(keyOf(s.key, r));
                sections_->push_back({s.key, s.label, s.order, keys});
            }
        } else {
            flatKeys_.emplace();
            for (const RowRef& r : flat_) flatKeys_->append(keyOf(groupId_, r));
        }
        spelled_ = true;
    }
    return sections_;
}

const std::optional<QStringList>& GroupRowsModel::flatRowKeys() const {
    sections();
    return flatKeys_;
}

void GroupRowsModel::noteResort() {
    if (items_.empty()) return;
    Q_EMIT dataChanged(index(0), index(static_cast<int>(items_.size()) - 1), {FlipRole});
}

void GroupRowsModel::publish(std::vector<GroupRowItem> next) {
    const auto sameIds = [&] {
        if (next.size() != items_.size()) return false;
        for (size_t i = 0; i < next.size(); ++i)
            if (next[i].id != items_[i].id) return false;
        return true;
    };
    // Only the contents changed: one signal per run of changed rows.
    const auto refresh = [this](std::vector<GroupRowItem>& incoming) {
        size_t i = 0;
        while (i < incoming.size()) {
            if (incoming[i] == items_[i]) {
                ++i;
                continue;
            }
            const size_t first = i;
            while (i < incoming.size() && !(incoming[i] == items_[i])) {
                std::swap(items_[i], incoming[i]);
                ++i;
            }
            Q_EMIT dataChanged(index(static_cast<int>(first)), index(static_cast<int>(i - 1)));
        }
    };
    if (sameIds()) {
        refresh(next);
        spare_ = std::move(next);
        return;
    }

    IdTable newRow;
    newRow.reset(next.size());
    for (size_t i = 0; i < next.size(); ++i) newRow[next[i].id] = static_cast<int>(i);
    int kept = 0;
    int last = -1;
    bool inOrder = true;
    for (const GroupRowItem& item : items_) {
        const int* it = newRow.find(item.id);
        if (!it) continue;
        ++kept;
        inOrder = inOrder && *it > last;
        last = *it;
    }

    if (!inOrder && kept == static_cast<int>(items_.size()) && kept == static_cast<int>(next.size())) {
        // The same rows in another order: moved in place, so the view keeps its position and the
        // delegates under a finger keep their rows. The faces slide by their keys, each from the
        // place its row was noted at.
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& p : from)
            to.append(index(*newRow.find(items_[static_cast<size_t>(p.row())].id)));
        spare_ = std::exchange(items_, std::move(next));
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        return;
    }
    if (!inOrder) {
        beginResetModel();
        spare_ = std::exchange(items_, std::move(next));
        endResetModel();
        return;
    }

    // Rows came or went and the rest kept their order: remove and insert in runs.
    for (int i = static_cast<int>(items_.size()) - 1; i >= 0;) {
        if (newRow.contains(items_[static_cast<size_t>(i)].id)) {
            --i;
            continue;
        }
        const int end = i;
        while (i >= 0 && !newRow.contains(items_[static_cast<size_t>(i)].id)) --i;
        beginRemoveRows({}, i + 1, end);
        items_.erase(items_.begin() + (i + 1), items_.begin() + (end + 1));
        endRemoveRows();
    }
    QSet<quint64> oldIds;
    oldIds.reserve(static_cast<qsizetype>(items_.size()));
    for (const GroupRowItem& item : items_) oldIds.insert(item.id);
    for (size_t j = 0; j < next.size();) {
        if (oldIds.contains(next[j].id)) {
            ++j;
            continue;
        }
        const size_t first = j;
        while (j < next.size() && !oldIds.contains(next[j].id)) ++j;
        beginInsertRows({}, static_cast<int>(first), static_cast<int>(j - 1));
        // Copied, not moved: the pass below compares every row with next.
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(first),
                      next.begin() + static_cast<std::ptrdiff_t>(first),
                      next.begin() + static_cast<std::ptrdiff_t>(j));
        endInsertRows();
    }
    refresh(next);
    spare_ = std::move(next);
}

int GroupRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant GroupRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const GroupRowItem& item = items_[static_cast<size_t>(index.row())];
    switch (role) {
        case KindRole:
            return kindName(item.kind);
        case KeyRole:
            return item.key();
        case Qt::DisplayRole:
        case TitleRole:
            return item.title;
        case UriRole:
            return item.uri;
        case LatencyRole:
            return item.ping.value_or(-1);
        case PingingRole:
            return item.pinging;
        case ActiveRole:
            return item.active;
        case CheckedRole:
            return item.checked;
        case SelectedRole:
            return item.selected;
        case SectionRole:
            return item.sectionKey;
        case CountRole:
            return item.count;
        case CollapsedRole:
            return item.collapsed;
        case LineRole:
            return item.kind == GroupRowKind::autoChoice ? autoLineKey(item.line) : QString();
        case LineTextRole:
            return item.lineText;
        case ActionTextRole:
            return item.actionText;
        case FlagRole:
            return item.flag;
        case GroupRole:
            return groupId_;
        case DragRole:
            return -1;
        case SwipeRole:
            return item.swipe;
        case MenuRole:
            return item.kind == GroupRowKind::server;
        case MarkRole:
            return item.mark;
        case ReaderPingRole:
            return item.readerPing;
        case FlipRole:
            return item.kind == GroupRowKind::server || item.kind == GroupRowKind::sectionHeader
                       ? memory_.epoch
                       : 0;
        default:
            return {};
    }
}

QHash<int, QByteArray> GroupRowsModel::roleNames() const { return roles(); }

QHash<int, QByteArray> GroupRowsModel::roles() {
    return {
        {KindRole, "kind"},
        {KeyRole, "key"},
        {TitleRole, "title"},
        {UriRole, "uri"},
        {LatencyRole, "latency"},
        {PingingRole, "pinging"},
        {ActiveRole, "active"},
        {CheckedRole, "checked"},
        {SelectedRole, "selected"},
        {SectionRole, "section"},
        {CountRole, "count"},
        {CollapsedRole, "collapsed"},
        {LineRole, "line"},
        {LineTextRole, "lineText"},
        {ActionTextRole, "actionText"},
        {FlagRole, "flag"},
        {GroupRole, "group"},
        {DragRole, "drag"},
        {SwipeRole, "swipe"},
        {MenuRole, "menu"},
        {MarkRole, "mark"},
        {ReaderPingRole, "readerPing"},
        {FlipRole, "flip"},
    };
}

}  // namespace harlix
