/*
 * Sorts the imported links into the cards the page shows, and turns a drag within a card into a
 * move in the store. The page is built anew from the pinged rows and the store on each call, and
 * no state is kept in between. Rows keep the order they come in, and the store only says which
 * group a link belongs to. The drag places given out while building are what a later drop reads
 * back, so both must count the same rows.
 */
#include "features/vpn/connect/imported_page_model.h"

#include "core/l10n/text_format.h"

#include <QHash>

namespace harlix {

namespace {

ImportedRow rowOf(const PingedConfig& r, const QString& groupId, std::optional<int> dragIndex) {
    return {r.entry.uri, QStringLiteral("imp_") + groupId + QLatin1Char('_') + r.entry.uri, dragIndex};
}

}  // namespace

ImportedPage ImportedPageModel::page(const std::vector<PingedConfig>& rows, const ImportedState& store,
                                     const QSet<QString>& collapsed, const Strings& texts,
                                     const std::function<QString(const ImportGroup&, int)>& label) {
    ImportedPage out;
    if (rows.empty()) {
        out.empty = true;
        return out;
    }
    // The later entry of a link stored twice wins.
    QHash<QString, QString> groupOf;
    for (const CustomConfig& c : store.configs) groupOf.insert(c.uri, c.groupId);
    QSet<QString> groupIds;
    for (const ImportGroup& g : store.groups) groupIds.insert(g.id);

    // Builds one card from the rows that `belongs` accepts. Only stored links take a drag place:
    // for rows A, B and C with B not stored the places are 0, none and 1, while the count is 3.
    const auto sectionOf = [&](const QString& id, const auto& belongs) {
        ImportedSection s;
        s.groupId = id;
        s.key = QStringLiteral("impgrp_") + id;
        s.collapsed = collapsed.contains(s.key);
        int movable = 0;
        for (const PingedConfig& r : rows) {
            if (!belongs(r.entry.uri)) continue;
            // A link the store does not hold cannot be moved there: a drop would move another.
            const bool stored = groupOf.contains(r.entry.uri);
            s.rows.push_back(rowOf(r, id, stored ? std::optional<int>(movable++) : std::nullopt));
        }
        s.count = int(s.rows.size());
        return s;
    };
    // A link whose stored group id matches no group in the store lands here too, so its row still
    // shows.
    const auto ungrouped = [&](const QString& uri) { return !groupIds.contains(groupOf.value(uri)); };

    if (store.groups.empty()) {
        out.plain = true;
        out.sections.push_back(sectionOf(QString(), ungrouped));
        return out;
    }
    for (size_t i = 0; i < store.groups.size(); ++i) {
        const ImportGroup& g = store.groups[i];
        ImportedSection s = sectionOf(g.id, [&](const QString& uri) {
            const auto it = groupOf.constFind(uri);
            return it != groupOf.constEnd() && *it == g.id;
        });
        s.label = label(g, int(i));
        s.group = true;
        out.sections.push_back(std::move(s));
    }
    // The rest card is left out when it has no rows, while a group without rows keeps its card.
    ImportedSection rest = sectionOf(QString(), ungrouped);
    if (!rest.rows.empty()) {
        rest.label = texts.t("ungrouped");
        out.sections.push_back(std::move(rest));
    }
    return out;
}

// Translates shown positions into places among the movable rows. With handles 0, none, 1, dragging
// row 0 onto row 2 gives a move from 0 to 1, and dragging it onto row 1 gives none.
std::optional<ImportedMove> ImportedPageModel::drop(const ImportedSection& section, int fromRow, int toRow) {
    const int n = int(section.rows.size());
    if (fromRow < 0 || fromRow >= n || toRow < 0 || toRow >= n) return std::nullopt;
    const std::optional<int> from = section.rows[size_t(fromRow)].dragIndex;
    const std::optional<int> to = section.rows[size_t(toRow)].dragIndex;
    if (!from || !to || *from == *to) return std::nullopt;
    return ImportedMove{section.groupId, *from, *to};
}

QString ImportedPageModel::groupLabel(const ImportGroup& group, int index, const Strings& texts) {
    const QString name = group.name.trimmed();
    return name.isEmpty() ? fmt(texts.t("groupDefaultName"), index + 1) : name;
}

}  // namespace harlix
