// The section strip: its state key over the pages and the stores, the pills' labels and leads in
// page order, each subscription's protocol glyphs and their memo.
#include "features/vpn/connect/section_strip_model.h"

#include <gtest/gtest.h>

namespace harlix {
namespace {

// The locale is fixed so that the expected labels do not depend on the language of the machine
// running the tests.
Strings english() { return Strings(QLocale(QLocale::English)); }

// The number goes into both the address and the name, so different numbers give different links.
// The addresses come from the range reserved for documentation.
QString vless(int n) {
    return QStringLiteral("vless://11111111-2222-3333-4444-555555555555@192.0.2.%1:443?type=tcp#v%1").arg(n);
}
QString hy2(int n) { return QStringLiteral("hysteria2://pw@192.0.2.%1:443#h%1").arg(n); }
QString wg(int n) {
    return QStringLiteral("wireguard://cHJpdmF0ZQ==@192.0.2.%1:51820?publickey=cHVibGlj#w%1").arg(n);
}
// Apart from the name, only jc=4 differs from the plain WireGuard link above, so that parameter is
// what makes the glyph tests see AmneziaWG.
QString awg(int n) {
    return QStringLiteral("wireguard://cHJpdmF0ZQ==@192.0.2.%1:51820?publickey=cHVibGlj&jc=4#a%1").arg(n);
}
QString info(const QString& text) {
    return QStringLiteral("vless://11111111-2222-3333-4444-555555555555@0.0.0.0:1#") + text;
}

// Every row has the same entry name, so only the links tell rows apart. The kind matters too: a
// group of the free kind gets no glyphs.
ConfigGroup sub(const QString& id, const QString& name, const QStringList& links) {
    ConfigGroup g;
    g.id = id;
    g.name = name;
    g.kind = GroupKind::customSub;
    for (const QString& l : links) {
        PingedConfig r;
        r.entry = ConfigEntry{QStringLiteral("r"), l};
        g.configs.push_back(r);
    }
    return g;
}

TEST(SectionStripModel, TheKeyOverPagesAndStores) {
    struct Case {
        const char* name;
        SectionStripInputs in;
        bool groups;
        QString key;
        QStringList labels;
    };
    const QStringList mine = {QStringLiteral("sub_1")};
    // A pager count of -1 means there is no pager yet. Pills need the count to match the page ids:
    // two ids with a count of 1 give "none" until the pager catches up. With no pages at all, the
    // restored flag decides between "add-empty" and "none", as long as nothing is imported.
    const std::vector<Case> cases = {
        {"nothing, restored: the full-width add",
         {{}, -1, true, false},
         false,
         QStringLiteral("add-empty"),
         {}},
        {"nothing, not restored: an empty band", {{}, -1, false, false}, false, QStringLiteral("none"), {}},
        {"only imported: the chip alone",
         {{QStringLiteral("imported")}, 1, true, true},
         false,
         QStringLiteral("add-only"),
         {}},
        {"one subscription: one pill",
         {mine, 1, true, false},
         true,
         QStringLiteral("subs"),
         {QStringLiteral("Mine")}},
        {"one subscription and imported: pills",
         {{QStringLiteral("sub_1"), QStringLiteral("imported")}, 2, true, true},
         true,
         QStringLiteral("subs"),
         {QStringLiteral("Mine"), english().t("navConfigs")}},
        {"free, a subscription and imported",
         {{QStringLiteral("free"), QStringLiteral("sub_1"), QStringLiteral("imported")}, 3, true, true},
         true,
         QStringLiteral("subs"),
         {english().t("freeConfigGroupName"), QStringLiteral("Mine"), english().t("navConfigs")}},
        {"a pager that does not match yet",
         {{QStringLiteral("sub_1"), QStringLiteral("imported")}, 1, true, true},
         true,
         QStringLiteral("none"),
         {}},
        {"groups without a pager", {mine, -1, true, false}, true, QStringLiteral("none"), {}},
        {"imported without a pager and no groups", {{}, -1, true, true}, false, QStringLiteral("none"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectionStripModel m;
        std::vector<ConfigGroup> groups;
        // The store holds at most this one subscription. Its pill takes the group's name, while
        // the free and imported pills get their labels from the strings, so they need no group
        // here.
        if (c.groups) groups.push_back(sub(QStringLiteral("sub_1"), QStringLiteral("Mine"), {vless(1)}));
        const SectionStrip s = m.build(c.in, groups, english());
        EXPECT_EQ(s.key, c.key);
        EXPECT_EQ(s.labels, c.labels);
        // There is one lead for each label, also when the key shows no pills and both lists are
        // empty.
        EXPECT_EQ(s.leads.size(), size_t(c.labels.size()));
    }
}

TEST(SectionStripModel, GlyphsByCountThenByDeclaration) {
    struct Case {
        const char* name;
        QStringList links;
        std::vector<ProtoGlyphKind> kinds;  // empty: no glyphs
    };
    using K = ProtoGlyphKind;
    // At most two glyphs are expected. In the first case keys count 3 and the other two kinds 2
    // each; the tie goes to the kind declared first, so core stays and quic drops out. Both
    // WireGuard forms count together as keys: two AmneziaWG and one plain make 3, drawn as
    // amneziaKey because that form is the larger part, while two plain and one AmneziaWG draw the
    // plain key.
    const std::vector<Case> cases = {
        {"three WireGuard, two VLESS, two Hysteria2: key, then core of the tie",
         {wg(1), vless(2), hy2(3), wg(4), vless(5), hy2(6), wg(7)},
         {K::key, K::core}},
        {"one kind", {vless(1), vless(2)}, {K::core}},
        {"AmneziaWG counts as a key and draws its own when most",
         {awg(1), awg(2), wg(3), vless(4)},
         {K::amneziaKey, K::core}},
        {"plain WireGuard most of the keys", {wg(1), wg(2), awg(3)}, {K::key}},
        {"only information entries", {info(QStringLiteral("a")), info(QStringLiteral("b"))}, {}},
        {"labels without a glyph", {QStringLiteral("nonsense"), QStringLiteral("more nonsense")}, {}},
        {"information entries do not count",
         {info(QStringLiteral("a")), info(QStringLiteral("b")), hy2(1)},
         {K::quic}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectionStripModel m;
        const std::optional<PillGlyphs> g =
            m.pillGlyphs(sub(QStringLiteral("sub_1"), QStringLiteral("S"), c.links));
        // An empty list expects no value at all, and the loop moves on because the checks below
        // read through the optional.
        if (c.kinds.empty()) {
            EXPECT_FALSE(g.has_value());
            continue;
        }
        ASSERT_TRUE(g.has_value());
        EXPECT_EQ(g->kinds, c.kinds);
        EXPECT_EQ(g->width, c.kinds.size() == 1 ? 12 : 26);
    }
    // The same link gives a core glyph inside a subscription, so only the group's kind can be the
    // reason for no glyphs here.
    ConfigGroup notSub = sub(QStringLiteral("free"), QStringLiteral("F"), {vless(1)});
    notSub.kind = GroupKind::free;
    SectionStripModel m;
    EXPECT_FALSE(m.pillGlyphs(notSub).has_value());
}

TEST(SectionStripModel, TheMemoComputesOnlyChangedGroupsAndEmptiesPast64) {
    SectionStripModel m;
    ConfigGroup g = sub(QStringLiteral("sub_1"), QStringLiteral("S"), {vless(1), hy2(2)});
    m.pillGlyphs(g);
    m.pillGlyphs(g);
    EXPECT_EQ(m.computed(), 1) << "unchanged links";
    g.configs[0].ping = 40;
    g.name = QStringLiteral("Renamed");
    g.configs.push_back(PingedConfig{ConfigEntry{QStringLiteral("i"), info(QStringLiteral("x"))}, {}, false});
    m.pillGlyphs(g);
    EXPECT_EQ(m.computed(), 1) << "latencies, names and information entries do not count";
    // The counts per kind stay the same after the swap, but the memo compares the links in order,
    // so it computes again.
    std::swap(g.configs[0], g.configs[1]);
    m.pillGlyphs(g);
    EXPECT_EQ(m.computed(), 2) << "the links' order does";

    // Each id gets its own entry although the links are equal: 64 new ones beside sub_1 make 65.
    // Recomputing sub_1 above replaced its entry and added none.
    for (int i = 0; i < 64; ++i)
        m.pillGlyphs(sub(QStringLiteral("sub_x%1").arg(i), QStringLiteral("S"), {vless(1)}));
    EXPECT_EQ(m.cached(), 65);
    m.pillGlyphs(g);
    EXPECT_EQ(m.cached(), 65) << "a hit stores nothing";
    // The size is checked before storing. With 64 entries one more still fits, giving 65; with 65
    // the memo is emptied and only the new entry remains.
    m.pillGlyphs(sub(QStringLiteral("sub_new"), QStringLiteral("S"), {vless(1)}));
    EXPECT_EQ(m.cached(), 1) << "a new entry past 64 empties the memo first";
}

TEST(SectionStripModel, InformationEntriesAsTheScreensMemoAnswers) {
    // The screen answers from its rows' memo; the strip asks nothing else.
    QStringList asked;
    const InfoOf infoOf = [&](const QString& groupId, const QString& link) {
        asked.append(groupId + QLatin1Char(' ') + link);
        return link.startsWith(QLatin1String("hysteria2://"));
    };
    SectionStripModel m;
    const ConfigGroup g = sub(QStringLiteral("sub_1"), QStringLiteral("One"),
                              {hy2(1), hy2(2), vless(3), info(QStringLiteral("x"))});
    const std::optional<PillGlyphs> glyphs = m.pillGlyphs(g, infoOf);
    ASSERT_TRUE(glyphs);
    // The links it called information are left out, and the one it called a server counts.
    EXPECT_EQ(glyphs->kinds, std::vector<ProtoGlyphKind>{ProtoGlyphKind::core});
    // Four links, four questions: each link is asked about once in a computation, with its group's
    // id.
    EXPECT_EQ(asked.size(), 4);
    EXPECT_TRUE(asked.contains(QStringLiteral("sub_1 ") + info(QStringLiteral("x"))));
    // Unchanged links: nothing asked, nothing computed.
    asked.clear();
    // The second call passes the same links, so it is answered from the memo without reaching the
    // function.
    EXPECT_EQ(m.pillGlyphs(g, infoOf), glyphs);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(m.computed(), 1);
}

}  // namespace
}  // namespace harlix
