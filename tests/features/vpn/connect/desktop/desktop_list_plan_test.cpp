// The desktop list's tabs as blocks: what each tab shows for its inputs, which rows a query keeps,
// the latency order, and which header stays pinned over the top.
#include <gtest/gtest.h>

#include "core/l10n/strings.h"
#include "features/configs/configs_controller.h"
#include "features/vpn/connect/desktop/desktop_list_plan.h"

#include <algorithm>

// GoogleTest finds PrintTo through the namespace of the argument's type, so this overload has to
// sit beside QString. The macros open and close Qt's own namespace when Qt is built with one and
// expand to nothing otherwise.
QT_BEGIN_NAMESPACE
// Failures print texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace harlix {
namespace {

// The user part shared by the proxy and information links below. Since it is constant, two links
// differ only by scheme, host, port, query or name.
const QString kUuid = QStringLiteral("11111111-2222-3333-4444-555555555555");

QString link(const char* scheme, const char* host, const char* name) {
    return QStringLiteral("%1://%2@%3:443?security=tls#%4")
        .arg(QString::fromLatin1(scheme), kUuid, QString::fromLatin1(host), QString::fromLatin1(name));
}

// The name serves both as the remark and as the link's fragment. Ping and pinging are not part of
// the link, so two rows with the same name, scheme and host have equal URIs. With pinging set, a
// row counts as being measured, which the header tests rely on.
PingedConfig row(const char* name, const char* scheme = "vless", const char* host = "alpha.example.com",
                 std::optional<int> ping = std::nullopt, bool pinging = false) {
    return {{QString::fromUtf8(name), link(scheme, host, name)}, ping, pinging};
}

// A subscription entry that carries a message instead of a server: the link points at loopback
// port 1 and the remark holds the text. The subscription tests expect it as an "I" line and leave
// it out of the header's count.
PingedConfig info(const char* remark) {
    return {{QString::fromUtf8(remark), QStringLiteral("vless://%1@127.0.0.1:1?security=none#x").arg(kUuid)},
            std::nullopt,
            false};
}

// An entry with the dns scheme. The link cache flags it through its dns fact, and the ordering
// test uses that flag to place it behind measured proxies.
PingedConfig dns(const char* name, std::optional<int> ping) {
    return {{QString::fromUtf8(name), QStringLiteral("dns://9.9.9.9#%1").arg(QString::fromUtf8(name))},
            ping,
            false};
}

// The id gets the "sub_" prefix here, so sub("1", ...) is addressed as "sub_1" by the filter, the
// collapsed set and the ticks. The fetch states are keyed by the bare id instead.
ConfigGroup sub(const char* id, const char* name, std::vector<PingedConfig> rows) {
    ConfigGroup g;
    g.id = QStringLiteral("sub_") + QString::fromLatin1(id);
    g.name = QString::fromUtf8(name);
    g.configs = std::move(rows);
    return g;
}

// A plan in short words: "H Title 2 [pinned]" for a header, "R title" for a row, "N text" for a
// note, "I text" for an information line, "C" for the chips, "X text" for no match.
QStringList words(const DesktopPlan& plan) {
    QStringList out;
    for (const DesktopBlock& b : plan) {
        using K = DesktopBlock::Kind;
        // There is no default branch on purpose of the plan's shape: each kind is spelled out, and
        // a kind without a branch would add no word, so the lists compared by the tests would come
        // out shorter than the plan.
        switch (b.kind) {
            case K::chips:
                // The value is the filter in force. It is empty when all groups show, which is why
                // the expected text is "C " with its trailing space.
                out << QStringLiteral("C ") + b.value;
                break;
            case K::header:
                // The chained arg calls fill the lowest marker left, so titles used in these tests
                // must not contain a percent sign followed by a digit. A title "Work" with count
                // 2, pinned and collapsed, reads "H Work 2 pinned collapsed".
                out << QStringLiteral("H %1 %2%3%4")
                           .arg(b.title)
                           .arg(b.count)
                           .arg(b.pinned ? QStringLiteral(" pinned") : QString())
                           .arg(b.collapsed ? QStringLiteral(" collapsed") : QString());
                break;
            case K::note:
                out << QStringLiteral("N ") + b.text;
                break;
            case K::info:
                out << QStringLiteral("I ") + b.text;
                break;
            case K::noMatch:
                out << QStringLiteral("X ") + b.text;
                break;
            // Empty states and placeholders are told apart by their key, so the expectation does
            // not depend on any wording.
            case K::empty:
                out << QStringLiteral("E ") + b.key;
                break;
            case K::row:
                // The suffixes appear only when set: "R alpha /VLESS @0" has a protocol column and
                // can be dragged from position 0, while "R t1" has neither. A missing suffix is
                // therefore part of what a test checks.
                out << QStringLiteral("R ") + b.title +
                           (b.proto.isEmpty() ? QString() : QStringLiteral(" /") + b.proto) +
                           (b.drag ? QStringLiteral(" @%1").arg(*b.drag) : QString());
                break;
            case K::placeholder:
                out << QStringLiteral("P ") + b.key;
                break;
        }
    }
    return out;
}

// Fills the fields that the tests need in common; each test then sets the rest. The states are
// passed by address and not copied here, so the caller must keep both alive until the plan is
// made.
DesktopListInputs inputs(DesktopTab tab, const ConfigsState& configs,
                         const ImportedState* imported = nullptr) {
    DesktopListInputs in;
    in.tab = tab;
    in.configs = &configs;
    in.imported = imported;
    // The language is fixed to English so that the expected texts do not change with the locale of
    // the machine running the tests.
    in.text = [](const QString& key) { return TvStrings(QLocale(QStringLiteral("en"))).tvT(key); };
    return in;
}

// Each case runs typed text through desktopQuery and then desktopMatches. What can be found is
// what the row shows: remark, protocol label and masked host.
TEST(DesktopListPlan, Predicate) {
    struct Case {
        const char* name;
        PingedConfig row;
        const char* search;
        bool want;
    };
    // The host cases rest on the mask: alpha.example.com is shown as alpha.****.com, so "alpha" is
    // found while "example" and the full host are not. The remark is Berlin there, so a hit can
    // come only from the host. A scheme without a known label adds nothing to search, and "b.*n"
    // is compared as plain characters.
    const Case cases[] = {
        {"spaces only is no search", row("Berlin"), "   ", true},
        {"remark, any case", row("Berlin"), "BERL", true},
        {"protocol label", row("Berlin", "vless"), "vless", true},
        {"protocol label with spaces and capitals", row("Berlin", "vless"), "  VLESS ", true},
        {"another protocol's label", row("Berlin", "trojan"), "vless", false},
        {"unknown scheme found by its remark", row("Berlin", "gopher"), "berlin", true},
        {"unknown scheme not by its scheme", row("Berlin", "gopher"), "gopher", false},
        {"the shown part of a masked host", row("Berlin", "vless", "alpha.example.com"), "alpha", true},
        {"the hidden part of a masked host", row("Berlin", "vless", "alpha.example.com"), "example", false},
        {"the full host of a masked host", row("Berlin", "vless", "alpha.example.com"), "alpha.example.com",
         false},
        {"plain text, no pattern", row("Berlin"), "b.*n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cache for each case, because several cases share the same link and one must not
        // lean on facts stored by another.
        DesktopLinkCache cache;
        const auto& facts = cache.of(c.row.entry.remark, c.row.entry.uri);
        EXPECT_EQ(desktopMatches(facts, desktopQuery(QString::fromUtf8(c.search))), c.want);
    }
}

// A row can be renamed without its link changing. A cache that looked at the URI alone would go on
// answering with the old remark.
TEST(DesktopListPlan, CacheFollowsARenamedRow) {
    DesktopLinkCache cache;
    const PingedConfig r = row("Berlin");
    // The query is given in lower case already, since this test calls desktopMatches directly
    // without desktopQuery.
    EXPECT_TRUE(desktopMatches(cache.of(r.entry.remark, r.entry.uri), QStringLiteral("berlin")));
    const auto& renamed = cache.of(QStringLiteral("Paris"), r.entry.uri);
    EXPECT_FALSE(desktopMatches(renamed, QStringLiteral("berlin")));
    EXPECT_TRUE(desktopMatches(renamed, QStringLiteral("paris")));
}

// Checks the order twice: once from the sort keys through desktopOrder, and once against
// compareForList, so the two ways of ordering cannot drift apart.
TEST(DesktopListPlan, LatencyOrder) {
    struct Case {
        const char* name;
        std::vector<PingedConfig> rows;
        // Stored indices in display order. For pings 80, 80 and 10 this is {2, 0, 1}: the third
        // row leads, and the two equal ones keep their stored order.
        std::vector<int> want;
    };
    // The DNS case shows that the kind of entry outweighs the number: 20 ms on a DNS entry still
    // comes after 900 ms on a proxy.
    const Case cases[] = {
        {"lower first", {row("a", "vless", "h", 300), row("b", "vless", "h", 100)}, {1, 0}},
        {"a measured DNS entry after a slow proxy", {dns("d", 20), row("p", "vless", "h", 900)}, {1, 0}},
        {"unmeasured last in stored order",
         {row("n1"), row("m", "vless", "h", 50), row("n2"), row("n3")},
         {1, 0, 2, 3}},
        {"equal latencies keep stored order",
         {row("a", "vless", "h", 80), row("b", "vless", "h", 80), row("c", "vless", "h", 10)},
         {2, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopLinkCache cache;
        // Keys are pushed in stored order, because desktopOrder answers with indices into this
        // list and the expected values are indices into c.rows.
        std::vector<DesktopSortKey> keys;
        for (const PingedConfig& r : c.rows)
            keys.push_back({r.ping, cache.of(r.entry.remark, r.entry.uri).dns});
        EXPECT_EQ(desktopOrder(keys), c.want);
        // The list's own comparison agrees on every pair.
        for (size_t a = 0; a < c.rows.size(); ++a)
            for (size_t b = 0; b < c.rows.size(); ++b) {
                // Turns the expected order into a position for each row. With {1, 0}, row 0 is
                // found at position 1 and row 1 at position 0.
                const auto pa = std::find(c.want.begin(), c.want.end(), int(a)) - c.want.begin();
                const auto pb = std::find(c.want.begin(), c.want.end(), int(b)) - c.want.begin();
                // For pings 300 and 100 the result for the pair (0, 1) must be positive, as row 0
                // sits lower. A zero result is left unchecked, because equal rows are placed by
                // stored order, which this comparison does not see. A row compared with itself
                // must give zero, since both positions are the same and either expectation would
                // fail.
                const int cmp = compareForList(c.rows[a], c.rows[b]);
                if (cmp < 0) {
                    EXPECT_LT(pa, pb) << a << " " << b;
                } else if (cmp > 0) {
                    EXPECT_GT(pa, pb) << a << " " << b;
                }
            }
    }
}

// The free tab has one header at most, and its rows show neither protocol nor host, so the
// expected words are bare names.
TEST(DesktopListPlan, FreeTab) {
    struct Case {
        const char* name;
        std::vector<PingedConfig> rows;
        bool loading;
        const char* search;
        bool sort;
        QStringList want;
        // The single action expected on the header. Empty means the plan has no header, as with
        // the placeholder or the no-match line, and the action check is skipped.
        QString action;
    };
    // Loading the list and measuring any one row both turn the header's action from refresh into
    // cancel. In the search for "  Zed " the spaces are dropped but the capital stays in the
    // message, although matching ignores case.
    const Case cases[] = {
        {"no free list: the placeholder", {}, false, "", false, {"P freeSegment"}, {}},
        {"rows under a header counting them",
         {row("b", "vless", "h", 90), row("a", "vless", "h", 10)},
         false,
         "",
         false,
         {"H Free configs 2", "R b", "R a"},
         "refresh"},
        {"sorted",
         {row("b", "vless", "h", 90), row("a", "vless", "h", 10)},
         false,
         "",
         true,
         {"H Free configs 2", "R a", "R b"},
         "refresh"},
        {"the header counts matches",
         {row("bee"), row("ant")},
         false,
         "an",
         false,
         {"H Free configs 1", "R ant"},
         "refresh"},
        {"nothing matches: only the line, in the case typed",
         {row("bee")},
         false,
         "  Zed ",
         false,
         {"X No server matches “Zed”"},
         {}},
        {"loading: cancel", {row("a")}, true, "", false, {"H Free configs 1", "R a"}, "cancel"},
        {"a row measured: cancel",
         {row("a"), row("b", "vless", "h", std::nullopt, true)},
         false,
         "",
         false,
         {"H Free configs 2", "R a", "R b"},
         "cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigsState s;
        s.freeConfigs = c.rows;
        s.freeLoading = c.loading;
        DesktopListInputs in = inputs(DesktopTab::free, s);
        in.searchText = QString::fromUtf8(c.search);
        in.sortByPing = c.sort;
        DesktopLinkCache cache;
        const DesktopPlan plan = planDesktopTab(in, cache);
        EXPECT_EQ(words(plan), c.want);
        if (!c.action.isEmpty()) {
            // Stops the test before the first block is read if the plan came out empty.
            ASSERT_FALSE(plan.empty());
            EXPECT_EQ(plan[0].actions, QStringList{c.action});
        }
        for (const DesktopBlock& b : plan) {
            if (b.kind != DesktopBlock::Kind::row) continue;
            EXPECT_TRUE(b.host.isEmpty()) << "a free row shows no host";
        }
    }
}

// The imported tab joins two sources: the rows come from ConfigsState, and ImportedState says by
// URI which group each one belongs to.
TEST(DesktopListPlan, ConfigsTab) {
    const PingedConfig a = row("alpha", "vless", "h", 300), b = row("beta", "trojan", "h", 100),
                       c = row("gamma", "vless", "h", 200);
    // Builds the imported state from pairs of URI and group id, and pairs of group id and name.
    // The entry id is taken from the last five characters of the URI, giving "id-alpha" or
    // "id-#beta", which is enough to keep the three rows apart.
    auto imp = [](std::vector<std::pair<QString, QString>> members,
                  std::vector<std::pair<QString, QString>> groups) {
        ImportedState s;
        for (auto& [uri, gid] : members)
            s.configs.push_back({QStringLiteral("id-") + uri.right(5), {}, uri, {}, gid});
        for (auto& [id, name] : groups) s.groups.push_back({id, name, {}});
        return s;
    };
    struct Case {
        const char* name;
        std::vector<PingedConfig> rows;
        ImportedState imported;
        // Whether the stores have loaded. With no rows, false gives the neutral placeholder and
        // true gives the empty state, so the user is not told that the list is empty too early.
        bool restored;
        const char* search;
        bool sort;
        bool selecting;
        // Block keys of the folded groups. An imported group's key is "impgrp_" followed by its
        // id, so g1 is "impgrp_g1".
        QStringList collapsed;
        QStringList want;
    };
    // A row gets a drag position only when the stored order is what is shown and a drag can mean a
    // move: sorting, searching or selecting each remove it. Positions count from 0 again in each
    // group, so alpha and gamma in Work are @0 and @1 and beta in Ungrouped is @0. The name " Work
    // " is trimmed, and the second group, having no name, becomes "Group 2".
    const Case cases[] = {
        {"empty before the stores load", {}, {}, false, "", false, false, {}, {"P placeholder"}},
        {"empty after", {}, {}, true, "", false, false, {}, {"E importedEmpty"}},
        {"no groups: reorderable rows",
         {a, b},
         {},
         true,
         "",
         false,
         false,
         {},
         {"R alpha /VLESS @0", "R beta /Trojan @1"}},
        {"no groups, sorted: not reorderable",
         {a, b},
         {},
         true,
         "",
         true,
         false,
         {},
         {"R beta /Trojan", "R alpha /VLESS"}},
        {"no groups, searching: not reorderable",
         {a, b},
         {},
         true,
         "a",
         false,
         false,
         {},
         {"R alpha /VLESS", "R beta /Trojan"}},
        {"no groups, selecting: not reorderable",
         {a, b},
         {},
         true,
         "",
         false,
         true,
         {},
         {"R alpha /VLESS", "R beta /Trojan"}},
        {"groups, a deleted group's row ungrouped, an empty group noted",
         {a, b, c},
         imp({{a.entry.uri, "g1"}, {b.entry.uri, "gone"}, {c.entry.uri, "g1"}},
             {{"g1", " Work "}, {"g2", ""}}),
         true,
         "",
         false,
         false,
         {},
         {"H Work 2 pinned", "R alpha /VLESS @0", "R gamma /VLESS @1", "H Group 2 0 pinned",
          "N This group is empty", "H Ungrouped 1 pinned", "R beta /Trojan @0"}},
        {"searching: a group without a match goes",
         {a, b, c},
         imp({{a.entry.uri, "g1"}, {b.entry.uri, "g2"}, {c.entry.uri, "g1"}},
             {{"g1", "Work"}, {"g2", "Home"}}),
         true,
         "trojan",
         false,
         false,
         {},
         {"H Home 1 pinned", "R beta /Trojan"}},
        {"searching with groups: nothing matches, only the line",
         {a},
         imp({{a.entry.uri, "g1"}}, {{"g1", "Work"}}),
         true,
         "zzz",
         false,
         false,
         {},
         {"X No server matches “zzz”"}},
        {"a collapsed group keeps its header and count",
         {a, c},
         imp({{a.entry.uri, "g1"}, {c.entry.uri, "g1"}}, {{"g1", "Work"}}),
         true,
         "",
         false,
         false,
         {"impgrp_g1"},
         {"H Work 2 pinned collapsed"}},
        {"sorted inside a group",
         {a, c},
         imp({{a.entry.uri, "g1"}, {c.entry.uri, "g1"}}, {{"g1", "Work"}}),
         true,
         "",
         true,
         false,
         {},
         {"H Work 2 pinned", "R gamma /VLESS", "R alpha /VLESS"}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        ConfigsState s;
        s.importedConfigs = cs.rows;
        // The imported state is read in place from the case, which outlives the plan. In cases
        // without groups the pointer is still set and leads to an empty state.
        DesktopListInputs in = inputs(DesktopTab::imported, s, &cs.imported);
        in.configsRestored = cs.restored;
        in.searchText = QString::fromUtf8(cs.search);
        in.sortByPing = cs.sort;
        // Selection mode is tied to a tab, so naming this tab is what puts its rows into
        // selecting.
        if (cs.selecting) in.selectionTab = DesktopTab::imported;
        for (const QString& k : cs.collapsed) in.collapsed.insert(k);
        DesktopLinkCache cache;
        EXPECT_EQ(words(planDesktopTab(in, cache)), cs.want);
    }
}

// Covers what surrounds the rows of a subscription: chips, notes, information lines and protocol
// sections, and which of them give way to search, sorting, filtering and folding.
TEST(DesktopListPlan, SubscriptionsTab) {
    const PingedConfig v1 = row("v1", "vless", "h", 300), v2 = row("v2", "vless", "h", 100),
                       t1 = row("t1", "trojan", "h", 50);
    // Three kinds of message. The first only restates the remaining quota and may be hidden where
    // the usage is shown elsewhere; the second also says how to renew, and the third has nothing
    // to do with usage, so both must stay.
    const PingedConfig left = info("20 GB remaining"), renew = info("20 GB left, renew at t.me/shop"),
                       plain = info("Welcome");
    // The defaults let a case name just the fields it changes. Designated initializers must follow
    // the order of declaration, so a new field has to be placed with the existing cases in mind.
    struct Case {
        const char* name;
        std::vector<ConfigGroup> groups;
        bool groupByProtocol = false;
        bool sort = false;
        const char* search = "";
        const char* filter = "";
        std::optional<QString> selected = std::nullopt;
        QStringList collapsed = {};
        bool restored = true;
        QStringList want;
    };
    // Four entries but one server, hence the count of 1 in "H One 1". The used fraction is what
    // gives the group a usage that an information line can repeat.
    ConfigGroup quota = sub("1", "One", {left, renew, plain, v1});
    quota.usedFraction = 0.4;
    ConfigGroup ended = sub("2", "Two", {v2});
    ended.endedReason = QStringLiteral("quota");
    ended.announce = QStringLiteral("Hello");
    const ConfigGroup empty = sub("3", "Three", {});
    // Chips appear from two groups on and remain while searching, even when nothing matches. A
    // section's key is the group key, "#p_" and the protocol label, as in "sub_4#p_VLESS". Trojan
    // comes before VLESS although v1 is stored first, so sections do not follow the order in which
    // protocols turn up. Inside a section the rows do keep stored order: v1, then v2.
    const Case cases[] = {
        {.name = "no subscriptions before the stores load",
         .groups = {},
         .restored = false,
         .want = {"P placeholder"}},
        {.name = "no subscriptions", .groups = {}, .want = {"E subsEmpty"}},
        {.name = "one group: no chips; usage shows nowhere, so no line is hidden",
         .groups = {quota},
         .want = {"H One 1", "I 20 GB remaining", "I 20 GB left, renew at t.me/shop", "I Welcome",
                  "R v1 /VLESS"}},
        {.name = "one group holding the selection: the usage is beside the connect control",
         .groups = {quota},
         .selected = v1.entry.uri,
         .want = {"H One 1", "I 20 GB left, renew at t.me/shop", "I Welcome", "R v1 /VLESS"}},
        {.name = "two groups: chips, a line restating the usage goes, ended and announcement noted",
         .groups = {quota, ended},
         .want = {"C ", "H One 1", "I 20 GB left, renew at t.me/shop", "I Welcome", "R v1 /VLESS", "H Two 1",
                  "N 📢 Hello",
                  "N This subscription has ended. Its last servers are kept here until you remove it.",
                  "R v2 /VLESS"}},
        {.name = "searching: notes and lines go, a group without a match goes",
         .groups = {quota, ended},
         .search = "v2",
         .want = {"C ", "H Two 1", "R v2 /VLESS"}},
        {.name = "searching for nothing: the line after the chips",
         .groups = {quota, ended},
         .search = "zzz",
         .want = {"C ", "X No server matches “zzz”"}},
        {.name = "the filter shows one group",
         .groups = {quota, empty},
         .filter = "sub_3",
         .want = {"C sub_3", "H Three 0", "N This group is empty"}},
        {.name = "a stale filter shows all",
         .groups = {quota, empty},
         .filter = "sub_9",
         .want = {"C ", "H One 1", "I 20 GB left, renew at t.me/shop", "I Welcome", "R v1 /VLESS",
                  "H Three 0", "N This group is empty"}},
        {.name = "a collapsed group shows only its header",
         .groups = {quota},
         .collapsed = {"sub_1"},
         .want = {"H One 1 collapsed"}},
        {.name = "protocol sections, pinned, without the protocol column",
         .groups = {sub("4", "Four", {v1, t1, v2})},
         .groupByProtocol = true,
         .want = {"H Four 3", "H Trojan 1 pinned", "R t1", "H VLESS 2 pinned", "R v1", "R v2"}},
        {.name = "sorting turns sections off",
         .groups = {sub("4", "Four", {v1, t1, v2})},
         .groupByProtocol = true,
         .sort = true,
         .want = {"H Four 3", "R t1 /Trojan", "R v2 /VLESS", "R v1 /VLESS"}},
        {.name = "a collapsed section keeps its header",
         .groups = {sub("4", "Four", {v1, t1, v2})},
         .groupByProtocol = true,
         .collapsed = {"sub_4#p_VLESS"},
         .want = {"H Four 3", "H Trojan 1 pinned", "R t1", "H VLESS 2 pinned collapsed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigsState s;
        s.groups = c.groups;
        DesktopListInputs in = inputs(DesktopTab::subs, s);
        // Set in each case, since the inputs split groups into protocol sections by default and
        // most cases expect rows directly under the group's header.
        in.groupByProtocol = c.groupByProtocol;
        in.sortByPing = c.sort;
        in.searchText = QString::fromUtf8(c.search);
        // An empty filter shows all groups, and so does an id that no longer belongs to a group,
        // such as "sub_9".
        in.subFilter = QString::fromUtf8(c.filter);
        in.selectedKey = c.selected;
        in.configsRestored = c.restored;
        for (const QString& k : c.collapsed) in.collapsed.insert(k);
        DesktopLinkCache cache;
        EXPECT_EQ(words(planDesktopTab(in, cache)), c.want);
    }
}

// The usage of a group is shown in one place at a time: on its header, or beside the connect
// control when the group holds the selection.
TEST(DesktopListPlan, SubscriptionHeader) {
    ConfigGroup a = sub("1", "One", {row("a1")});
    a.usedFraction = 0.25;
    // Given in Persian digits to check that the header turns them into Latin ones.
    a.remainingLabel = QStringLiteral("۱۲ GB");
    a.subtitle = QStringLiteral("3 days");
    // The row is marked as being measured, which must make the whole group busy and offer cancel.
    ConfigGroup b = sub("2", "Two", {row("b1", "vless", "h", std::nullopt, true)});
    b.usedFraction = 1.0;
    b.endedReason = QStringLiteral("expired");
    struct Case {
        const char* name;
        std::optional<QString> selected;
        bool subPage;
        std::optional<double> meterOne;
        QString metaOne;
        QStringList actionsOne;
    };
    // The label's digits are converted and the label is wrapped in a left-to-right isolate (U+2066
    // to U+2069), so that number and unit keep their order within right-to-left text. The subtitle
    // follows after the dot.
    const QString meta = QStringLiteral("\u206612 GB\u2069  ·  3 days");
    // The selection can be a row's link or "auto:" followed by a group key; both count as holding
    // the selection and empty the meter and the meta text. The page action depends on showSubPage
    // alone and leads the list when present.
    const Case cases[] = {
        {"usage on the group without the selection",
         std::nullopt,
         true,
         0.25,
         meta,
         {"openSubPage", "refreshAction", "groupMenu"}},
        {"no usage on the group holding a row",
         a.configs[0].entry.uri,
         true,
         std::nullopt,
         "",
         {"openSubPage", "refreshAction", "groupMenu"}},
        {"no usage on the group picked automatically",
         QStringLiteral("auto:sub_1"),
         false,
         std::nullopt,
         "",
         {"refreshAction", "groupMenu"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigsState s;
        s.groups = {a, b};
        DesktopListInputs in = inputs(DesktopTab::subs, s);
        // Without sections the layout is fixed: chips at 0, the first header at 1, its row at 2
        // and the second header at 3. The indices below depend on that.
        in.groupByProtocol = false;
        in.selectedKey = c.selected;
        in.showSubPage = c.subPage;
        DesktopLinkCache cache;
        const DesktopPlan plan = planDesktopTab(in, cache);
        ASSERT_EQ(plan[1].key, QStringLiteral("sub_1"));
        EXPECT_EQ(plan[1].meter, c.meterOne);
        EXPECT_EQ(plan[1].meta, c.metaOne);
        EXPECT_EQ(plan[1].actions, c.actionsOne);
        EXPECT_TRUE(plan[1].ended.isEmpty());
        const DesktopBlock& two = plan[3];
        ASSERT_EQ(two.key, QStringLiteral("sub_2"));
        EXPECT_EQ(two.ended, QStringLiteral("Ended · Expired"));
        EXPECT_TRUE(two.busy) << "a row measured";
        EXPECT_TRUE(two.actions.contains(QStringLiteral("cancel")));
    }
}

// An empty group explains itself by its fetch state, and falls back to the plain empty note when
// it has none.
TEST(DesktopListPlan, FetchNotes) {
    struct Case {
        const char* name;
        QHash<QString, QString> states;
        QString want;
    };
    // States are keyed by the bare id "7", while the group's own id is "sub_7". The entry for "8"
    // checks that a failure elsewhere does not leak into this group.
    const Case cases[] = {
        {"fetching", {{"7", "fetching"}}, QStringLiteral("⏳ Fetching servers…")},
        {"failed",
         {{"7", "failed"}},
         QStringLiteral("Could not fetch this subscription. Tap refresh to try again.")},
        {"another group's state", {{"8", "failed"}}, QStringLiteral("This group is empty")},
        {"no state", {}, QStringLiteral("This group is empty")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigsState s;
        s.groups = {sub("7", "Seven", {})};
        DesktopListInputs in = inputs(DesktopTab::subs, s);
        in.fetchStates = c.states;
        DesktopLinkCache cache;
        const DesktopPlan plan = planDesktopTab(in, cache);
        // One group has no chips, so the plan is the header followed by the note.
        ASSERT_EQ(plan.size(), 2u);
        EXPECT_EQ(plan[1].text, c.want);
    }
}

// Walks one pair of rows through three situations, reusing the inputs and the cache, so the marks
// must follow the inputs and not an earlier plan.
TEST(DesktopListPlan, RowStates) {
    const PingedConfig a = row("a", "vless", "a.example.com"), b = row("b", "vless", "b.example.com");
    ConfigsState s;
    s.groups = {sub("1", "One", {a, b})};
    DesktopListInputs in = inputs(DesktopTab::subs, s);
    in.groupByProtocol = false;
    in.selectedKey = a.entry.uri;
    // Reduces a link to host and port: the part after the first "@", cut before the "?". The link
    // of row b becomes "b.example.com:443", equal to the connected key below, so b is marked as
    // connected while a is the selected one.
    in.connKey = [](const QString& link) {
        return link.section(QLatin1Char('@'), 1).section(QLatin1Char('?'), 0, 0);
    };
    in.connectedKey = QStringLiteral("b.example.com:443");
    DesktopLinkCache cache;
    DesktopPlan plan = planDesktopTab(in, cache);
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_TRUE(plan[1].selected);
    EXPECT_FALSE(plan[1].connected);
    EXPECT_TRUE(plan[2].connected);
    EXPECT_EQ(plan[1].host, QStringLiteral("a.****.com"));

    // While selecting in the tab, the current selection is not marked; ticks are per section.
    in.selectionTab = DesktopTab::subs;
    // A tick is a pair of section and link. Row a is ticked under "imported", which must not tick
    // the same link in sub_1.
    in.ticked = {{QStringLiteral("sub_1"), b.entry.uri}, {QStringLiteral("imported"), a.entry.uri}};
    plan = planDesktopTab(in, cache);
    EXPECT_FALSE(plan[1].selected);
    EXPECT_FALSE(plan[1].ticked);
    EXPECT_TRUE(plan[2].ticked);
    EXPECT_TRUE(plan[2].selecting);

    // A best-of-group connection marks the link it uses.
    in.connectedKey.reset();
    in.autoPickLink = a.entry.uri;
    plan = planDesktopTab(in, cache);
    EXPECT_TRUE(plan[1].connected);
    EXPECT_FALSE(plan[2].connected);
}

// Keys identify blocks from one plan to the next, so they must differ within a plan and stay the
// same when the layout changes.
TEST(DesktopListPlan, KeysStayUniqueAndStable) {
    const PingedConfig a = row("a", "vless", "h", 10);
    ConfigsState s;
    // The same row twice, so the link alone cannot serve as a key.
    s.groups = {sub("1", "One", {a, a, row("b")})};
    DesktopListInputs in = inputs(DesktopTab::subs, s);
    in.groupByProtocol = true;
    DesktopLinkCache cache;
    const DesktopPlan sections = planDesktopTab(in, cache);
    QSet<QString> keys;
    for (const DesktopBlock& b : sections) {
        EXPECT_FALSE(keys.contains(b.key)) << b.key.toStdString();
        keys.insert(b.key);
    }
    // Sorting removes the protocol sections, so the same rows now stand in one column under the
    // group.
    in.sortByPing = true;
    const DesktopPlan flat = planDesktopTab(in, cache);
    // A row keeps its key whether it sits in a protocol section or in the sorted column.
    QSet<QString> rowsBefore, rowsAfter;
    for (const DesktopBlock& b : sections)
        if (b.kind == DesktopBlock::Kind::row) rowsBefore.insert(b.key);
    for (const DesktopBlock& b : flat)
        if (b.kind == DesktopBlock::Kind::row) rowsAfter.insert(b.key);
    EXPECT_EQ(rowsBefore, rowsAfter);
    // Comparing the sets would not notice duplicates that had merged in both; three rows must
    // leave three distinct keys.
    EXPECT_EQ(rowsBefore.size(), 3);
}

// Row keys and their hashes are kept per link from plan to plan: a link listed in several groups
// and tabs, or twice in one group, must get the keys a fresh cache gives, each hashed as it reads.
TEST(DesktopListPlan, KeptKeysMatchFreshOnes) {
    const PingedConfig a = row("a", "vless", "h", 10), b = row("b", "trojan", "h", 20);
    ConfigsState s;
    // Enough links that the cache's index grows while the plans run.
    std::vector<PingedConfig> many;
    for (int i = 0; i < 100; ++i) {
        // The byte arrays are named variables because row takes plain character pointers, which
        // must stay valid during the call. Host and name both carry the number, so the hundred
        // links are all different.
        const QByteArray host = QStringLiteral("h%1.example.com").arg(i).toLatin1();
        const QByteArray name = QStringLiteral("m%1").arg(i).toLatin1();
        many.push_back(row(name.constData(), i % 2 ? "trojan" : "vless", host.constData(), i));
    }
    // Link a occurs twice in the first group and again in the second, and in the other two tabs
    // below, so its kept keys are asked for in many settings.
    s.groups = {sub("1", "One", {a, b, a}), sub("2", "Two", {b, a}), sub("3", "Three", many)};
    s.importedConfigs = {a, b};
    s.freeConfigs = {b, a};
    ImportedState imported;
    imported.groups = {{QStringLiteral("g1"), QStringLiteral("G"), {}}};
    // Only a is a member of g1, which leaves b in the ungrouped section of the imported tab.
    imported.configs = {{QStringLiteral("c1"), {}, a.entry.uri, {}, QStringLiteral("g1")}};
    struct Step {
        DesktopTab tab;
        bool sort;
        const char* search;
    };
    // The steps switch tab, sorting and search back and forth, and the seventh repeats the first.
    // Anything one plan left behind in the kept cache would show as a difference in a later one.
    const Step steps[] = {{DesktopTab::subs, false, ""}, {DesktopTab::imported, false, ""},
                          {DesktopTab::subs, true, ""},  {DesktopTab::free, false, ""},
                          {DesktopTab::subs, true, "a"}, {DesktopTab::imported, true, ""},
                          {DesktopTab::subs, false, ""}, {DesktopTab::free, true, "b"}};
    DesktopLinkCache kept;
    int n = 0;
    for (const Step& st : steps) {
        SCOPED_TRACE(n++);
        DesktopListInputs in = inputs(st.tab, s, &imported);
        in.sortByPing = st.sort;
        in.searchText = QString::fromLatin1(st.search);
        // Made anew in each step, so it holds nothing from earlier plans and gives the reference
        // answer.
        DesktopLinkCache fresh;
        const DesktopPlan got = planDesktopTab(in, kept);
        const DesktopPlan want = planDesktopTab(in, fresh);
        // Ends the test on a mismatch, as the loop below reads both plans by the same index.
        ASSERT_EQ(got.size(), want.size());
        QSet<QString> keys;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].key, want[i].key);
            EXPECT_TRUE(got[i] == want[i]) << got[i].key.toStdString();
            // The stored hash must equal qHash of the key with seed 0. A hash kept from another
            // key, or made with a different seed, would fail here even if the keys agree.
            EXPECT_EQ(got[i].keyHash, qHash(got[i].key, 0)) << got[i].key.toStdString();
            EXPECT_FALSE(keys.contains(got[i].key)) << got[i].key.toStdString();
            keys.insert(got[i].key);
        }
    }
}

// Group headers are not pinned in this tab, but protocol section headers are, so the pinned header
// has to change at sections and let go at the next group.
TEST(DesktopListPlan, PinnedHeader) {
    const PingedConfig v1 = row("v1", "vless"), v2 = row("v2", "vless"), t1 = row("t1", "trojan");
    ConfigsState s;
    s.groups = {sub("1", "One", {v1, t1, v2}), sub("2", "Two", {row("x")})};
    DesktopListInputs in = inputs(DesktopTab::subs, s);
    // C, H One, H Trojan, R t1, H VLESS, R v1, R v2, H Two, H VLESS, R x
    DesktopLinkCache cache;
    const DesktopPlan plan = planDesktopTab(in, cache);
    // The cases below use indices into exactly this layout, so the test stops if it differs. The
    // parentheses around the list keep its commas from being read as macro arguments.
    ASSERT_EQ(words(plan), (QStringList{"C ", "H One 3", "H Trojan 1 pinned", "R t1", "H VLESS 2 pinned",
                                        "R v1", "R v2", "H Two 1", "H VLESS 1 pinned", "R x"}));
    struct Case {
        const char* name;
        // The index of the block at the top of the view; want is the index of the header held over
        // it, or -1 for none.
        int first;
        int want;
    };
    // With R v2 (6) on top, the VLESS header at 4 is held. At 7 the next group's header begins, so
    // nothing is held until its own section starts at 8, and R x (9) gets 8.
    const Case cases[] = {
        {"above every section", 1, -1},
        {"a section's own header at the top", 2, 2},
        {"inside a section", 3, 2},
        {"the last row of a section", 6, 4},
        {"let go where the section ends", 7, -1},
        {"the next group's section", 9, 8},
        {"out of range", 10, -1},
    };
    // Holds one answer for each block of the plan, worked out once, so finding the pinned header
    // for a scroll position is a plain lookup.
    const std::vector<int> over = pinnedHeaders(plan);
    ASSERT_EQ(over.size(), plan.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plan has ten blocks, 0 to 9, so index 10 is answered with -1 without reading the
        // vector.
        EXPECT_EQ(size_t(c.first) < over.size() ? over[size_t(c.first)] : -1, c.want);
    }
}

}  // namespace
}  // namespace harlix
