#include "features/vpn/connect/group_rows_model.h"

#include <QHash>

namespace harlix {

namespace {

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

GroupRowItem rowItem(GroupRowKind kind, QString key, const PingedConfig& row, const GroupRowsInputs& in,
                     const QString& section) {
    GroupRowItem item;
    item.kind = kind;
    item.key = std::move(key);
    item.title = row.entry.remark;
    item.uri = row.entry.uri;
    item.ping = row.ping;
    item.pinging = row.pinging;
    item.active = kind == GroupRowKind::server && row.entry.uri == in.selectedKey;
    item.checked = in.selecting && in.checkedUris.contains(row.entry.uri);
    item.selected = in.selecting ? item.checked : item.active;
    item.sectionKey = section;
    return item;
}

}  // namespace

GroupRowsModel::GroupRowsModel(QObject* parent) : QAbstractListModel(parent) {}

GroupRowsModel::~GroupRowsModel() { Q_EMIT retiring(); }

GroupRowsModel::Update GroupRowsModel::update(const ConfigGroup& group, const GroupRowsInputs& inputs,
                                              const Strings& texts) {
    AutoRowView autoRow = autoRowView(group,
                                      {.selectedKey = inputs.selectedKey,
                                       .status = inputs.status,
                                       .reconnecting = inputs.reconnecting,
                                       .internetOk = inputs.internetOk,
                                       .autoPick = inputs.autoPick,
                                       .stalled = inputs.stalled,
                                       .selecting = inputs.selecting},
                                      texts, &facts_);

    std::vector<PingedConfig> info;
    std::vector<PingedConfig> servers;
    servers.reserve(group.configs.size());
    for (const PingedConfig& row : group.configs)
        (facts_.of(row.entry.uri).info ? info : servers).push_back(row);

    const int epochBefore = memory_.epoch;
    HeldRows held = heldOrder(memory_, std::move(servers), inputs.holding);
    bool anyHeld = held.held;

    std::vector<GroupRowItem> next;
    next.reserve(held.rows.size() + info.size() + 2);
    const bool folded = inputs.groupHeader && inputs.collapsedSections.contains(group.id);
    if (inputs.groupHeader) {
        GroupRowItem head;
        head.kind = GroupRowKind::groupHeader;
        head.key = group.id + QStringLiteral("|group");
        head.title = group.name;
        head.count = static_cast<int>(held.rows.size());
        head.collapsed = folded;
        head.sectionKey = group.id;  // the key that folds the group
        next.push_back(std::move(head));
    }
    if (autoRow.shown) {
        GroupRowItem item;
        item.kind = GroupRowKind::autoChoice;
        item.key = autoKey(group.id);
        item.title = autoRow.title;
        item.active = autoRow.selected;
        item.selected = autoRow.selected;
        item.line = autoRow.line;
        item.lineText = autoRow.lineText;
        item.actionText = autoRow.actionText;
        item.flag = autoRow.flag;
        next.push_back(std::move(item));
    }
    // Information rows are never moved; their keys only tell the view which is which.
    const QStringList infoKeys = rowKeys(group.id + QStringLiteral("|info"), info);
    for (size_t i = 0; i < info.size(); ++i)
        next.push_back(
            rowItem(GroupRowKind::info, infoKeys[static_cast<qsizetype>(i)], info[i], inputs, QString()));

    std::optional<std::vector<ShownSection>> sections;
    std::optional<QStringList> flatKeys;
    if (inputs.groupByProtocol) {
        StableSections stable =
            stableProtocolSections(memory_, held.rows, inputs.holding, texts.t("protoOther"), &facts_);
        anyHeld = anyHeld || stable.held;
        sections.emplace();
        sections->reserve(stable.sections.size());
        for (const ProtocolSection& s : stable.sections) {
            const QString key = sectionKey(group.id, s.label);
            const QStringList keys = rowKeys(key, s.configs);
            const bool collapsed = inputs.collapsedSections.contains(key);
            GroupRowItem head;
            head.kind = GroupRowKind::sectionHeader;
            head.key = key + QStringLiteral("|head");
            head.title = s.label;
            head.sectionKey = key;
            head.count = static_cast<int>(s.configs.size());
            head.collapsed = collapsed;
            next.push_back(std::move(head));
            if (!collapsed)
                for (size_t i = 0; i < s.configs.size(); ++i)
                    next.push_back(rowItem(GroupRowKind::server, keys[static_cast<qsizetype>(i)],
                                           s.configs[i], inputs, key));
            sections->push_back({key, s.label, s.order, keys});
        }
    } else {
        flatKeys = rowKeys(group.id, held.rows);
        for (size_t i = 0; i < held.rows.size(); ++i)
            next.push_back(rowItem(GroupRowKind::server, (*flatKeys)[static_cast<qsizetype>(i)], held.rows[i],
                                   inputs, QString()));
    }

    if (folded) next.resize(1);  // the orders above still run, so that unfolding finds them current

    const bool others = groupId_ != group.id || autoRow_ != autoRow || epochBefore != memory_.epoch ||
                        sections_ != sections || flatKeys_ != flatKeys || lastHeld_ != anyHeld;
    groupId_ = group.id;
    autoRow_ = std::move(autoRow);
    info_ = std::move(info);
    sections_ = std::move(sections);
    flatKeys_ = std::move(flatKeys);
    lastHeld_ = anyHeld;
    facts_.prune(static_cast<qsizetype>(group.configs.size()));
    const bool rowsChanged = next != items_;
    if (rowsChanged) publish(std::move(next));
    const bool changed = rowsChanged || others;
    if (changed) Q_EMIT published();
    return {anyHeld, changed, memory_.epoch};
}

void GroupRowsModel::publish(std::vector<GroupRowItem> next) {
    const auto sameKeys = [&] {
        if (next.size() != items_.size()) return false;
        for (size_t i = 0; i < next.size(); ++i)
            if (next[i].key != items_[i].key) return false;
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
                items_[i] = std::move(incoming[i]);
                ++i;
            }
            Q_EMIT dataChanged(index(static_cast<int>(first)), index(static_cast<int>(i - 1)));
        }
    };
    if (sameKeys()) {
        refresh(next);
        return;
    }

    QHash<QString, int> newRow;
    newRow.reserve(static_cast<qsizetype>(next.size()));
    for (size_t i = 0; i < next.size(); ++i) newRow.insert(next[i].key, static_cast<int>(i));
    int kept = 0;
    int last = -1;
    bool inOrder = true;
    for (const GroupRowItem& item : items_) {
        const auto it = newRow.constFind(item.key);
        if (it == newRow.constEnd()) continue;
        ++kept;
        inOrder = inOrder && *it > last;
        last = *it;
    }

    if (!inOrder && kept == static_cast<int>(items_.size()) && kept == static_cast<int>(next.size())) {
        // The same rows in another order: moved in place, so the view keeps its position and the
        // delegates under a finger keep their rows.
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& p : from)
            to.append(index(newRow.value(items_[static_cast<size_t>(p.row())].key)));
        items_ = std::move(next);
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        return;
    }
    if (!inOrder) {
        beginResetModel();
        items_ = std::move(next);
        endResetModel();
        return;
    }

    // Rows came or went and the rest kept their order: remove and insert in runs.
    for (int i = static_cast<int>(items_.size()) - 1; i >= 0;) {
        if (newRow.contains(items_[static_cast<size_t>(i)].key)) {
            --i;
            continue;
        }
        const int end = i;
        while (i >= 0 && !newRow.contains(items_[static_cast<size_t>(i)].key)) --i;
        beginRemoveRows({}, i + 1, end);
        items_.erase(items_.begin() + (i + 1), items_.begin() + (end + 1));
        endRemoveRows();
    }
    QSet<QString> oldKeys;
    oldKeys.reserve(static_cast<qsizetype>(items_.size()));
    for (const GroupRowItem& item : items_) oldKeys.insert(item.key);
    for (size_t j = 0; j < next.size();) {
        if (oldKeys.contains(next[j].key)) {
            ++j;
            continue;
        }
        const size_t first = j;
        while (j < next.size() && !oldKeys.contains(next[j].key)) ++j;
        beginInsertRows({}, static_cast<int>(first), static_cast<int>(j - 1));
        // Copied, not moved: the pass below compares every row with next.
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(first),
                      next.begin() + static_cast<std::ptrdiff_t>(first),
                      next.begin() + static_cast<std::ptrdiff_t>(j));
        endInsertRows();
    }
    refresh(next);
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
            return item.key;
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
        default:
            return {};
    }
}

QHash<int, QByteArray> GroupRowsModel::roleNames() const { return roles(); }

QHash<int, QByteArray> GroupRowsModel::roles() {
    return {
        {KindRole, "kind"},       {KeyRole, "key"},           {TitleRole, "title"},
        {UriRole, "uri"},         {LatencyRole, "latency"},   {PingingRole, "pinging"},
        {ActiveRole, "active"},   {CheckedRole, "checked"},   {SelectedRole, "selected"},
        {SectionRole, "section"}, {CountRole, "count"},       {CollapsedRole, "collapsed"},
        {LineRole, "line"},       {LineTextRole, "lineText"}, {ActionTextRole, "actionText"},
        {FlagRole, "flag"},       {GroupRole, "group"},
    };
}

}  // namespace harlix
