// The imported page: empty, one plain card, or a section per import group and the rest; which
// rows can be dragged and what a drop hands the store.
#include "features/vpn/connect/imported_page_model.h"

#include <gtest/gtest.h>

namespace harlix {
namespace {

// Turns short letter strings into list rows and an import store, has ImportedPageModel::page build
// the page, and compares it with one line of text per case. rows() and store() both make their
// links through link(), so the same letter on either side is the same configuration. render()
// flattens a page into the notation used by the case table. The drop test takes a section out of a
// built page and checks which group and indexes ImportedPageModel::drop returns for it.
Strings english() { return Strings(QLocale(QLocale::English)); }

QString link(char c) { return QStringLiteral("vless://a@192.0.2.%1:443#%2").arg(int(c)).arg(QChar(c)); }

// The order of the letters is the list order that the page has to keep within a section.
std::vector<PingedConfig> rows(const QString& letters) {
    std::vector<PingedConfig> out;
    for (QChar c : letters) out.push_back({ConfigEntry{QString(c), link(char(c.unicode()))}, {}, false});
    return out;
}

// "a:g1" stores link a in group g1; "a:" in none.
ImportedState store(const QStringList& configs, const QStringList& groups) {
    ImportedState s;
    for (const QString& entry : configs) {
        CustomConfig c;
        c.id = entry;
        c.uri = link(char(entry.at(0).unicode()));
        // Skips the letter and the colon: "a:g1" gives "g1", and "a:" gives an empty id, which
        // means no group.
        c.groupId = entry.mid(2);
        s.configs.push_back(c);
    }
    // Group g2 is left without a name so that label() has to number it; the others get their id in
    // capitals, g1 becoming G1.
    for (const QString& g : groups)
        s.groups.push_back(ImportGroup{g, g == QLatin1String("g2") ? QString() : g.toUpper(), {}});
    return s;
}

// The index counts from zero, so a nameless group in second place reads "Group 2".
QString label(const ImportGroup& g, int i) {
    return g.name.isEmpty() ? QStringLiteral("Group %1").arg(i + 1) : g.name;
}

// "key(label):a b- c" — rows by letter, "-" for a row without a handle.
QString render(const ImportedPage& p) {
    if (p.empty) return QStringLiteral("empty");
    QStringList parts;
    for (const ImportedSection& s : p.sections) {
        QStringList r;
        // The number after a letter is the row's drag index, not its place in the section: c
        // without a handle in second place prints "c-".
        for (const ImportedRow& row : s.rows) {
            r.append(row.uri.right(1) +
                     (row.dragIndex ? QString::number(*row.dragIndex) : QStringLiteral("-")));
        }
        parts.append(s.key + QLatin1Char('(') + s.label +
                     (s.collapsed ? QStringLiteral(",folded") : QString()) + QStringLiteral("):") +
                     r.join(QLatin1Char(' ')));
    }
    return (p.plain ? QStringLiteral("plain ") : QString()) + parts.join(QStringLiteral(" | "));
}

TEST(ImportedPageModel, Sections) {
    struct Case {
        const char* name;
        QString rows;
        ImportedState store;
        QSet<QString> collapsed;
        QString page;
    };
    // Drag indexes start again in each section: with a and d in g2, b in g1 and c in none, the
    // page reads b0, then a0 d1, then c0.
    const std::vector<Case> cases = {
        {"no rows", QString(), store({}, {QStringLiteral("g1")}), {}, QStringLiteral("empty")},
        {"no groups: one plain card",
         QStringLiteral("abc"),
         store({QStringLiteral("a:"), QStringLiteral("b:"), QStringLiteral("c:")}, {}),
         {},
         QStringLiteral("plain impgrp_():a0 b1 c2")},
        {"groups in their order, the rest last, rows in list order",
         QStringLiteral("abcd"),
         store({QStringLiteral("a:g2"), QStringLiteral("b:g1"), QStringLiteral("c:"), QStringLiteral("d:g2")},
               {QStringLiteral("g1"), QStringLiteral("g2")}),
         {},
         QStringLiteral("impgrp_g1(G1):b0 | impgrp_g2(Group 2):a0 d1 | impgrp_(Ungrouped):c0")},
        {"a deleted group's rows and a link the store lacks go to the rest; the lacking one has no handle",
         QStringLiteral("abc"),
         store({QStringLiteral("a:gone"), QStringLiteral("b:g1")}, {QStringLiteral("g1")}),
         {},
         QStringLiteral("impgrp_g1(G1):b0 | impgrp_(Ungrouped):a0 c-")},
        {"a group without rows stays, no rest without rows",
         QStringLiteral("a"),
         store({QStringLiteral("a:g1")}, {QStringLiteral("g1"), QStringLiteral("g3")}),
         {},
         QStringLiteral("impgrp_g1(G1):a0 | impgrp_g3(G3):")},
        {"a link stored twice takes the later group",
         QStringLiteral("a"),
         store({QStringLiteral("a:g1"), QStringLiteral("a:g3")},
               {QStringLiteral("g1"), QStringLiteral("g3")}),
         {},
         QStringLiteral("impgrp_g1(G1): | impgrp_g3(G3):a0")},
        {"folded sections by key",
         QStringLiteral("ab"),
         store({QStringLiteral("a:g1"), QStringLiteral("b:")}, {QStringLiteral("g1")}),
         {QStringLiteral("impgrp_g1"), QStringLiteral("impgrp_")},
         QStringLiteral("impgrp_g1(G1,folded):a0 | impgrp_(Ungrouped,folded):b0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportedPage p = ImportedPageModel::page(rows(c.rows), c.store, c.collapsed, english(), label);
        EXPECT_EQ(render(p), c.page);
    }
}

TEST(ImportedPageModel, RowKeysNameTheirSection) {
    const ImportedPage p = ImportedPageModel::page(rows(QStringLiteral("a")),
                                                   store({QStringLiteral("a:g1")}, {QStringLiteral("g1")}),
                                                   {}, english(), label);
    ASSERT_EQ(p.sections.size(), 1u);
    // The key holds the group id as well as the link, so the same link under another group has
    // another key.
    EXPECT_EQ(p.sections[0].rows[0].key, QStringLiteral("imp_g1_") + link('a'));
    EXPECT_TRUE(p.sections[0].group);
    EXPECT_EQ(p.sections[0].count, 1);
}

TEST(ImportedPageModel, ADropHandsTheStoreMovableIndexes) {
    // Ungrouped rows a b c d, where c is not in the store.
    const ImportedPage p = ImportedPageModel::page(
        rows(QStringLiteral("abcd")),
        store({QStringLiteral("a:"), QStringLiteral("b:"), QStringLiteral("d:")}, {QStringLiteral("g1")}), {},
        english(), label);
    // The store has a group, so the page is split into sections, and the rows without a group come
    // last.
    const ImportedSection& rest = p.sections.back();
    ASSERT_EQ(rest.rows.size(), 4u);
    struct Case {
        const char* name;
        // These are places among all four rows, while the store indexes below count only the rows
        // with a handle.
        int from, to;
        std::optional<int> storeFrom, storeTo;
    };
    // With c left out, a, b and d have drag indexes 0, 1 and 2. Dragging row 3 to row 0 therefore
    // gives 2 to 0, and row 1 to row 3 gives 1 to 2.
    const std::vector<Case> cases = {
        {"the last to the top", 3, 0, 2, 0},
        {"the second below the last", 1, 3, 1, 2},
        {"a row without a handle does not move", 2, 0, std::nullopt, std::nullopt},
        {"onto a row without a handle", 0, 2, std::nullopt, std::nullopt},
        {"in place", 1, 1, std::nullopt, std::nullopt},
        {"outside", 0, 9, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ImportedMove> m = ImportedPageModel::drop(rest, c.from, c.to);
        // Stops here on a mismatch, so the expected indexes below are read only when the case has
        // them.
        ASSERT_EQ(m.has_value(), c.storeFrom.has_value());
        if (m) {
            EXPECT_EQ(m->groupId, QString());
            EXPECT_EQ(m->from, *c.storeFrom);
            EXPECT_EQ(m->to, *c.storeTo);
        }
    }
}

}  // namespace
}  // namespace harlix
