// A group's automatic choice: which servers it hands on and in which order, whether the live
// tunnel already runs it, and what its row says.
#include <gtest/gtest.h>

#include "core/l10n/strings.h"
#include "core/l10n/text_format.h"
#include "features/vpn/connect/auto_choice.h"

// Table tests that build small groups of links by hand and compare what the automatic choice makes
// of them. The helpers turn a host into a link, a link into a row and rows into a group with a
// fixed id and name. The first tests pin the pieces one at a time: ranking, membership, the
// leading flag and the state of the second line. The last one checks the row view, where those
// pieces meet. Apart from the constants no state is shared, so the tests can run in any order.
QT_BEGIN_NAMESPACE
// Failures print texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace harlix {
namespace {

// Shared by the vless links of these tests, so two links made by vless() differ in their host
// alone.
const QString kUuid = QStringLiteral("11111111-2222-3333-4444-555555555555");

// The host fills both %2 markers, so it is also the fragment: "a.example.com" gives a link ending
// in "@a.example.com:443?security=tls#a.example.com".
QString vless(const QString& host) {
    return QStringLiteral("vless://%1@%2:443?security=tls#%2").arg(kUuid, host);
}

// Without a remark the row is named by whatever follows the first '#' of its link, which for
// vless() is the host. A latency of nullopt means the row has not been measured.
PingedConfig row(const QString& uri, std::optional<int> ping = std::nullopt, QString remark = {}) {
    return {{remark.isEmpty() ? uri.section(QLatin1Char('#'), 1) : remark, uri}, ping, false};
}

// A subscription's information line: a server at a placeholder address.
const QString kInfo =
    QStringLiteral("vless://%1@127.0.0.1:1?security=none#Traffic%20left%2010%20GB").arg(kUuid);
// There is no fragment here, so row() leaves the remark empty.
const QString kDns = QStringLiteral("dns://1.1.1.1");
const QString kOvpn = QStringLiteral("ovpn://Y2xpZW50CnJlbW90ZSB2cG4uZXhhbXBsZS5jb20gMTE5NAo#office");

// Later expectations rest on these two values: the id comes back in the key "auto:sub_7" and the
// name in the label that ends in "Work".
ConfigGroup group(std::vector<PingedConfig> rows) {
    ConfigGroup g;
    g.id = QStringLiteral("sub_7");
    g.name = QStringLiteral("Work");
    g.configs = std::move(rows);
    return g;
}

// Keeps the order, so comparing two lists checks the ranking as well as which links are present.
QStringList uris(const std::vector<ConfigEntry>& entries) {
    QStringList out;
    for (const ConfigEntry& e : entries) out.append(e.uri);
    return out;
}

TEST(AutoChoice, CandidatesInRankOrder) {
    const QString a = vless("a.example.com"), b = vless("b.example.com"), c = vless("c.example.com"),
                  d = vless("d.example.com");
    struct Case {
        const char* name;
        std::vector<PingedConfig> rows;
        // Keyed by link. The value is a reason text, and the link alone ties an entry to its row.
        QMap<QString, QString> stalled;
        QStringList want;
    };
    // Rows with a latency come first, lowest first, and ties and unmeasured rows keep their list
    // order. In the stalled case a has the best figure, 10, but ranks as unmeasured: b at 90
    // leads, then a and c as listed. The information, DNS and OpenVPN rows get latencies 1 to 3,
    // so if one were let through it would stand in front of a at 60.
    const Case cases[] = {
        {"lower latency first", {row(a, 300), row(b, 40), row(c, 120)}, {}, {b, c, a}},
        {"measured before unmeasured", {row(a), row(b, 500), row(c)}, {}, {b, a, c}},
        {"equal latencies keep list order", {row(c, 80), row(a, 80), row(b, 20)}, {}, {b, c, a}},
        {"a stalled link counts as unmeasured",
         {row(a, 10), row(b, 90), row(c)},
         {{a, QStringLiteral("stall")}},
         {b, a, c}},
        {"information, DNS and OpenVPN rows are left out",
         {row(kInfo, 1), row(kDns, 2), row(kOvpn, 3), row(d, 70), row(a, 60)},
         {},
         {a, d}},
        {"nothing usable", {row(kInfo), row(kDns)}, {}, {}},
    };
    for (const Case& c0 : cases) {
        SCOPED_TRACE(c0.name);
        const ConfigGroup g = group(c0.rows);
        EXPECT_EQ(uris(autoCandidates(g, c0.stalled)), c0.want);
        // The memo gives the same answers as working every link out.
        RowLinkFacts memo;
        // The first call starts with an empty memo and the second passes the same one again, so
        // both a fresh and an already used memo are compared with the plain result.
        EXPECT_EQ(uris(autoCandidates(g, c0.stalled, &memo)), c0.want);
        EXPECT_EQ(uris(autoCandidates(g, c0.stalled, &memo)), c0.want);
    }
}

// Beta is second in the group but has the lower latency, 10 against 50. Finding it at index 0
// shows that a remark travels with its link when the rows are reordered.
TEST(AutoChoice, CandidatesCarryTheRowsRemarks) {
    const ConfigGroup g = group({row(vless("a.example.com"), 50, QStringLiteral("Alpha")),
                                 row(vless("b.example.com"), 10, QStringLiteral("Beta"))});
    const std::vector<ConfigEntry> got = autoCandidates(g);
    // Stops the test here on a wrong count, since the indexing below would run past the end.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].remark, QStringLiteral("Beta"));
    EXPECT_EQ(got[1].remark, QStringLiteral("Alpha"));
    EXPECT_EQ(autoLabel(g), QStringLiteral("\u26A1 Work"));
    // This is the form that selectedKey takes in the row view test.
    EXPECT_EQ(autoKey(g.id), QStringLiteral("auto:sub_7"));
}

// Membership needs at least one link and a matching row for each link given. Order does not
// matter: {b, a} matches a group listed as a, b.
TEST(AutoChoice, InGroup) {
    const QString a = vless("a.example.com"), b = vless("b.example.com");
    const ConfigGroup g = group({row(a), row(b)});
    struct Case {
        const char* name;
        QStringList uris;
        bool want;
    };
    // The empty list is pinned to false because a plain "all of them match" check would answer
    // true for it. The upper-case link shows that links are compared exactly.
    const Case cases[] = {
        {"every link a row", {b, a}, true},
        {"one link of the group", {a}, true},
        {"one link from elsewhere", {a, vless("z.example.com")}, false},
        {"no links", {}, false},
        {"a link differing only in case", {a.toUpper()}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inGroup(g, c.uris), c.want);
    }
}

// A flag is two regional indicators in a row. The result is the flag text itself without the
// blanks before it, or nullopt when the text starts with anything else.
TEST(AutoChoice, LeadingFlag) {
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> want;
    };
    const QString de = QStringLiteral("\U0001F1E9\U0001F1EA");
    // With three indicators in a row the first two make the flag and the third is ignored, so D,
    // E, F gives DE. A single indicator is not enough.
    const Case cases[] = {
        {"flag first", de + QStringLiteral(" Frankfurt"), de},
        {"after blanks", QStringLiteral("  \t") + de + QStringLiteral("Berlin"), de},
        {"flag later in the text", QStringLiteral("Berlin ") + de, std::nullopt},
        {"one regional indicator alone", QStringLiteral("\U0001F1E9 x"), std::nullopt},
        {"other emoji", QStringLiteral("\U0001F680 Rocket"), std::nullopt},
        {"empty", QString(), std::nullopt},
        {"three indicators give the first two", QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB"), de},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(leadingFlag(c.text), c.want);
    }
}

TEST(AutoChoice, SecondLineCases) {
    const ConfigEntry pick{QStringLiteral("DE 1"), vless("de.example.com")};
    struct Case {
        const char* name;
        // Filled by position in the table: selected, tunnel state, reconnecting, whether the
        // internet works, the pick. The two flags after the state stand side by side, so swapping
        // them would still compile.
        AutoLineInputs in;
        AutoLine want;
    };
    using S = VpnState;
    // The cases fix which condition wins. A row that is not selected gives autoSub whatever the
    // tunnel does. On a connected tunnel a failed internet check beats reconnecting, and
    // reconnecting beats the pick. An internet state of nullopt does not count as failed, so the
    // pick is still shown.
    const Case cases[] = {
        {"selected, connected, no internet", {true, S::connected, false, false, pick}, AutoLine::noInternet},
        {"no internet while reconnecting still says so",
         {true, S::connected, true, false, pick},
         AutoLine::noInternet},
        {"internet not measured yet shows the pick",
         {true, S::connected, false, std::nullopt, pick},
         AutoLine::liveNow},
        {"selected and connecting",
         {true, S::connecting, false, std::nullopt, std::nullopt},
         AutoLine::connecting},
        {"selected and reconnecting", {true, S::connected, true, true, pick}, AutoLine::connecting},
        {"connected with a pick", {true, S::connected, false, true, pick}, AutoLine::liveNow},
        {"connected without a pick yet", {true, S::connected, false, true, std::nullopt}, AutoLine::autoSub},
        {"not selected: no internet is not this row's",
         {false, S::connected, false, false, pick},
         AutoLine::autoSub},
        {"not selected while connecting",
         {false, S::connecting, false, std::nullopt, pick},
         AutoLine::autoSub},
        {"a pick left from before a disconnect",
         {true, S::disconnected, false, std::nullopt, pick},
         AutoLine::autoSub},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(autoLineFor(c.in), c.want);
    }
}

TEST(AutoChoice, RowView) {
    const Strings en(QLocale(QLocale::English));
    const QString a = vless("a.example.com"), b = vless("b.example.com");
    const QString fr = QStringLiteral("\U0001F1EB\U0001F1F7");
    // The remark starts with the flag, which is where the flag expected in the cases below comes
    // from.
    const ConfigEntry pick{fr + QStringLiteral(" Paris"), a};
    ConfigGroup two = group({row(a, 40), row(b, 50)});
    // The second row is an information line and no candidate, which leaves one server to choose
    // from.
    ConfigGroup one = group({row(a, 40), row(kInfo)});
    // A copy of the group that does get a row, so the ended reason is the one difference.
    ConfigGroup ended = two;
    ended.endedReason = QStringLiteral("quota");

    struct Case {
        const char* name;
        // Points at the local groups above, which have to outlive the table.
        const ConfigGroup* group;
        AutoRowInputs in;
        bool shown, selected, bold;
        AutoLine line;
        QString lineText, actionText, flag;
    };
    // The row is selected when selectedKey equals this group's key, so "auto:sub_8" with the same
    // pick stays plain. Selecting mode keeps the row selected but takes the bold away. The pick's
    // remark is wrapped in U+2068 and U+2069, which isolate its writing direction from the
    // sentence around it. Stalled rows still count towards the two servers a row needs.
    const Case cases[] = {
        {"two servers, not selected",
         &two,
         {},
         true,
         false,
         false,
         AutoLine::autoSub,
         en.t("autoRowSub"),
         {},
         {}},
        {"one server gives no row",
         &one,
         {},
         false,
         false,
         false,
         AutoLine::autoSub,
         en.t("autoRowSub"),
         {},
         {}},
        {"an ended group gives no row",
         &ended,
         {},
         false,
         false,
         false,
         AutoLine::autoSub,
         en.t("autoRowSub"),
         {},
         {}},
        {"stalled rows do not count away",
         &two,
         {.stalled = {{a, QStringLiteral("stall")}}},
         true,
         false,
         false,
         AutoLine::autoSub,
         en.t("autoRowSub"),
         {},
         {}},
        {"the pick, isolated, with its flag",
         &two,
         {.selectedKey = QStringLiteral("auto:sub_7"),
          .status = VpnState::connected,
          .internetOk = true,
          .autoPick = pick},
         true,
         true,
         true,
         AutoLine::liveNow,
         fmt(en.t("liveNow"), QStringLiteral("\u2068") + pick.remark + QStringLiteral("\u2069")),
         {},
         fr},
        {"no internet offers a better server and keeps the flag",
         &two,
         {.selectedKey = QStringLiteral("auto:sub_7"),
          .status = VpnState::connected,
          .internetOk = false,
          .autoPick = pick},
         true,
         true,
         true,
         AutoLine::noInternet,
         en.t("noInternetPass"),
         en.t("betterServer"),
         fr},
        {"selecting takes the weight away",
         &two,
         {.selectedKey = QStringLiteral("auto:sub_7"), .status = VpnState::connecting, .selecting = true},
         true,
         true,
         false,
         AutoLine::connecting,
         en.t("statusConnecting"),
         {},
         {}},
        {"another group's pick is not shown",
         &two,
         {.selectedKey = QStringLiteral("auto:sub_8"),
          .status = VpnState::connected,
          .internetOk = true,
          .autoPick = pick},
         true,
         false,
         false,
         AutoLine::autoSub,
         en.t("autoRowSub"),
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All fields are compared even where shown is false, so a hidden row still has to carry
        // the default line and the title.
        const AutoRowView v = autoRowView(*c.group, c.in, en);
        EXPECT_EQ(v.shown, c.shown);
        EXPECT_EQ(v.selected, c.selected);
        EXPECT_EQ(v.bold, c.bold);
        EXPECT_EQ(v.line, c.line);
        EXPECT_EQ(v.lineText, c.lineText);
        EXPECT_EQ(v.actionText, c.actionText);
        EXPECT_EQ(v.flag, c.flag);
        EXPECT_EQ(v.title, en.t("autoRowTitle"));
    }
    // The texts are the language's own, not the keys.
    EXPECT_NE(en.t("autoRowSub"), QStringLiteral("autoRowSub"));
    EXPECT_EQ(autoLineKey(AutoLine::noInternet), QStringLiteral("noInternetPass"));
}

}  // namespace
}  // namespace harlix
