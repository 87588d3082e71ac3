#include "features/vpn/connect/imported_rows_model.h"

#include "features/configs/configs_controller.h"
#include "features/vpn/connect/group_rows_model.h"

#include <QHash>

namespace harlix {

ImportedRowsModel::ImportedRowsModel(QObject* parent) : QAbstractListModel(parent) { page_.empty = true; }

bool ImportedRowsModel::update(const std::vector<PingedConfig>& rows, const ImportedState& store,
                               const ImportedRowsInputs& inputs, const Strings& texts) {
    ImportedPage page = ImportedPageModel::page(
        rows, store, inputs.collapsedSections, texts,
        [&texts](const ImportGroup& g, int i) { return ImportedPageModel::groupLabel(g, i, texts); });

    // A link listed twice draws its first entry's name and latency.
    QHash<QString, const PingedConfig*> byLink;
    bool anyPinging = false;
    for (const PingedConfig& r : rows) {
        if (!byLink.contains(r.entry.uri)) byLink.insert(r.entry.uri, &r);
        anyPinging = anyPinging || r.pinging;
    }

    std::vector<ImportedRowItem> next;
    for (const ImportedSection& s : page.sections) {
        if (!page.plain) {
            ImportedRowItem head;
            head.kind = QStringLiteral("header");
            head.key = s.key;
            head.title = s.label;
            head.sectionKey = s.key;
            head.count = s.count;
            head.collapsed = s.collapsed;
            head.menu = s.group;
            head.groupId = s.groupId;
            next.push_back(std::move(head));
            if (s.collapsed) continue;
        }
        if (s.rows.empty()) {
            ImportedRowItem note;
            note.kind = QStringLiteral("info");
            note.key = s.key + QStringLiteral("|empty");
            note.title = texts.t("emptyGroup");
            note.sectionKey = s.key;
            next.push_back(std::move(note));
            continue;
        }
        for (const ImportedRow& r : s.rows) {
            const PingedConfig* c = byLink.value(r.uri);
            // An information entry of this list is a full row that can be moved, ticked and
            // deleted, but is never the choice and never measured.
            const bool info = _isInfoLink(r.uri);
            ImportedRowItem item;
            item.kind = info ? QStringLiteral("infoRow") : QStringLiteral("server");
            item.key = r.key;
            item.title = c ? c->entry.remark : QString();
            item.uri = r.uri;
            item.ping = c && !info ? c->ping : std::nullopt;
            item.pinging = c && !info && c->pinging;
            const bool chosen = !info && r.uri == inputs.selectedKey;
            item.active = !inputs.selecting && chosen;
            item.checked = inputs.selecting && inputs.checkedUris.contains(r.uri);
            item.selected = inputs.selecting ? item.checked : chosen;
            item.sectionKey = page.plain ? QString() : s.key;
            item.dragIndex = inputs.selecting ? -1 : r.dragIndex.value_or(-1);
            // While selecting a sideways drag would fight the ticks.
            item.swipe = !info && !inputs.selecting;
            // An information entry is ticked too, so its mark opens with the others'.
            item.mark = inputs.selecting;
            item.readerPing = item.swipe && !item.pinging;
            item.menu = true;
            next.push_back(std::move(item));
        }
    }

    const bool busy = inputs.sweeping || anyPinging;
    const bool sameLines =
        next.size() == items_.size() &&
        std::equal(next.begin(), next.end(), items_.begin(),
                   [](const ImportedRowItem& a, const ImportedRowItem& b) { return a.key == b.key; });
    const QString pingText = texts.t("pingTest");
    bool changed = busy != pingBusy_ || page.empty != page_.empty || pingText != pingText_;
    if (sameLines) {
        // The same lines in the same places: refresh the ones that differ, the delegates stay.
        for (size_t i = 0; i < next.size(); ++i) {
            if (next[i] == items_[i]) continue;
            items_[i] = std::move(next[i]);
            const QModelIndex at = index(int(i));
            Q_EMIT dataChanged(at, at);
            changed = true;
        }
    } else {
        beginResetModel();
        items_ = std::move(next);
        endResetModel();
        changed = true;
    }
    page_ = std::move(page);
    pingBusy_ = busy;
    pingText_ = pingText;
    if (changed) Q_EMIT published();
    return changed;
}

int ImportedRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant ImportedRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const ImportedRowItem& item = items_[size_t(index.row())];
    switch (role) {
        case GroupRowsModel::KindRole:
            return item.kind;
        case GroupRowsModel::KeyRole:
            return item.key;
        case Qt::DisplayRole:
        case GroupRowsModel::TitleRole:
            return item.title;
        case GroupRowsModel::UriRole:
            return item.uri;
        case GroupRowsModel::LatencyRole:
            return item.ping.value_or(-1);
        case GroupRowsModel::PingingRole:
            return item.pinging;
        case GroupRowsModel::ActiveRole:
            return item.active;
        case GroupRowsModel::CheckedRole:
            return item.checked;
        case GroupRowsModel::SelectedRole:
            return item.selected;
        case GroupRowsModel::SectionRole:
            return item.sectionKey;
        case GroupRowsModel::CountRole:
            return item.count;
        case GroupRowsModel::CollapsedRole:
            return item.collapsed;
        case GroupRowsModel::LineRole:
        case GroupRowsModel::LineTextRole:
        case GroupRowsModel::ActionTextRole:
        case GroupRowsModel::FlagRole:
            return QString();
        case GroupRowsModel::GroupRole:
            // A header names its import group, whose menu it opens.
            return item.kind == QLatin1String("header") ? item.groupId : groupId();
        case GroupRowsModel::DragRole:
            return item.dragIndex;
        case GroupRowsModel::SwipeRole:
            return item.swipe;
        case GroupRowsModel::MenuRole:
            return item.menu;
        case GroupRowsModel::MarkRole:
            return item.mark;
        case GroupRowsModel::ReaderPingRole:
            return item.readerPing;
        default:
            return {};
    }
}

QHash<int, QByteArray> ImportedRowsModel::roleNames() const { return GroupRowsModel::roles(); }

}  // namespace harlix
