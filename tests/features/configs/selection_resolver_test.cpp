/*
 * Checks how a remembered selection, held as link text or as an auto: key, is matched to a row of
 * the current lists, how the next selection is decided from it, and which row is picked when there
 * is nothing to follow. Small builders turn short link texts into a ConfigsState, and tables of
 * named cases feed these states to the functions under test. Rows are compared by their full link
 * text, so two rows with one connection and different names are told apart. The shared state is
 * built anew in each test that uses it, so edits made in one test don't reach another.
 */
#include "features/configs/selection_resolver.h"

#include <gtest/gtest.h>

#include <string>

namespace harlix {
namespace {

// The remark is taken from the link itself, so the name a case matches on is the text after the #
// and can't disagree with the link. Leaving out ping makes a row that was not measured, which the
// picking tests treat differently from a row with any number, even a large one.
PingedConfig row(const char* link, std::optional<int> ping = std::nullopt) {
    const QString uri = QString::fromUtf8(link);
    return PingedConfig{ConfigEntry{ConfigEntry::remarkFromUri(uri), uri}, ping, false};
}

// The id doubles as the name, so the groupId a case expects can be read straight from the call
// that built the group.
ConfigGroup group(const char* id, std::vector<PingedConfig> rows) {
    ConfigGroup g;
    g.id = QString::fromUtf8(id);
    g.name = g.id;
    g.configs = std::move(rows);
    return g;
}

// One state where every way of finding a row has a row to find.
ConfigsState listState() {
    ConfigsState s;
    s.freeConfigs = {row("vless://f@free.example:443?security=tls&type=tcp#Free one")};
    s.groups = {
        group("sub_a",
              {
                  row("vless://a1@a.example:443?security=tls&type=ws#Alpha"),
                  row("vless://a2@shared.example:443?security=tls&sni=one#Twin"),
                  row("vless://a3@shared.example:443?security=tls&sni=two#Other"),
                  row("trojan://pw@dup.example:443?sni=x#Dup A"),
                  row("vless://00000000-0000-0000-0000-000000000000@0.0.0.0:1#Named"),
                  row("vless://f@free.example:443?type=tcp&security=tls#In a group"),
                  row("vless://n1@name-one.example:443?security=tls#Lonely"),
              }),
        group("sub_b",
              {
                  row("trojan://pw@dup.example:443?sni=x#Dup B"),
                  row("trojan://pw@dup.example:443?sni=x#Named"),
                  row("vless://b3@b.example:8443?security=tls&sni=b#Beta"),
                  row("vless://b4@b4.example:443?security=tls#Beta"),
              }),
    };
    s.importedConfigs = {row("trojan://secret@imp.example:443#Mine")};
    return s;
}

// A case that leaves out uri expects no hit. Its source and groupId are then not looked at, so
// their defaults say nothing about the expected result.
struct HitCase {
    std::string name;
    QString key;
    std::optional<QString> savedGroup = {};
    std::optional<QString> uri = {};  // none: nothing found
    SelSource source = SelSource::group;
    QString groupId = {};
};

TEST(ResolveSelection, FindsTheRowARememberedSelectionNowHas) {
    const ConfigsState state = listState();
    const auto s = [](const char* t) { return QString::fromUtf8(t); };
    // The cases go from strict to loose matching: the exact link in any list, then the same
    // connection key, then the same server within the saved group, then the same name within the
    // saved group. For example, the a1 link with type before security equals no row's text, but it
    // has the parameters of Alpha and is found by key. The b3 link with sni=new shares only the
    // server with Beta, so it is found with sub_b saved and not found with sub_a or with no saved
    // group.
    const HitCase cases[] = {
        {"exact link of a group row",
         s("vless://a1@a.example:443?security=tls&type=ws#Alpha"),
         {},
         s("vless://a1@a.example:443?security=tls&type=ws#Alpha"),
         SelSource::group,
         s("sub_a")},
        {"exact link of an imported row",
         s("trojan://secret@imp.example:443#Mine"),
         {},
         s("trojan://secret@imp.example:443#Mine"),
         SelSource::imported,
         s("imported")},
        {"exact link wins over an earlier free row of the same key",
         s("vless://f@free.example:443?type=tcp&security=tls#In a group"),
         {},
         s("vless://f@free.example:443?type=tcp&security=tls#In a group"),
         SelSource::group,
         s("sub_a")},
        {"rewritten by a refresh: found by its connection key",
         s("vless://a1@a.example:443?type=ws&security=tls#Alpha renamed"),
         {},
         s("vless://a1@a.example:443?security=tls&type=ws#Alpha"),
         SelSource::group,
         s("sub_a")},
        {"same key in the free list and the saved group: free wins",
         s("vless://f@free.example:443?security=tls&type=tcp#Old name"), s("sub_a"),
         s("vless://f@free.example:443?security=tls&type=tcp#Free one"), SelSource::free, s("free")},
        {"same key in two groups: the saved group wins over the first",
         s("trojan://pw@dup.example:443?sni=x#Gone"), s("sub_b"),
         s("trojan://pw@dup.example:443?sni=x#Dup B"), SelSource::group, s("sub_b")},
        {"same key, no saved group: the same name wins",
         s("trojan://pw@DUP.example:443?sni=x#Named"),
         {},
         s("trojan://pw@dup.example:443?sni=x#Named"),
         SelSource::group,
         s("sub_b")},
        {"same key, saved group wins over the same name", s("trojan://pw@DUP.example:443?sni=x#Named"),
         s("sub_a"), s("trojan://pw@dup.example:443?sni=x#Dup A"), SelSource::group, s("sub_a")},
        {"same key, nothing else decides: the first",
         s("trojan://pw@dup.example:443?sni=x#Nobody"),
         {},
         s("trojan://pw@dup.example:443?sni=x#Dup A"),
         SelSource::group,
         s("sub_a")},
        {"same server, other parameters, in the saved group",
         s("vless://b3@b.example:8443?security=tls&sni=new#Whatever"), s("sub_b"),
         s("vless://b3@b.example:8443?security=tls&sni=b#Beta"), SelSource::group, s("sub_b")},
        {"same server without a saved group: not found",
         s("vless://b3@b.example:8443?security=tls&sni=new#Beta"),
         {},
         {}},
        {"same server with an empty saved group: not found",
         s("vless://b3@b.example:8443?security=tls&sni=new#Beta"),
         s(""),
         {}},
        {"same server in another group than the saved one: not found",
         s("vless://b3@b.example:8443?security=tls&sni=new#Beta"),
         s("sub_a"),
         {}},
        {"two rows on one server: the name decides", s("vless://zz@shared.example:443?security=none#Other"),
         s("sub_a"), s("vless://a3@shared.example:443?security=tls&sni=two#Other"), SelSource::group,
         s("sub_a")},
        {"two rows on one server, no name matches, no name row either: not found",
         s("vless://zz@shared.example:443?security=none#Third"),
         s("sub_a"),
         {}},
        {"two rows on one server, name matches neither: falls to the name search",
         s("vless://zz@shared.example:443?security=none#Lonely"), s("sub_a"),
         s("vless://n1@name-one.example:443?security=tls#Lonely"), SelSource::group, s("sub_a")},
        {"other server, same name in the saved group", s("vless://moved@elsewhere.example:2053#Alpha"),
         s("sub_a"), s("vless://a1@a.example:443?security=tls&type=ws#Alpha"), SelSource::group, s("sub_a")},
        {"same name only on an information row: not found",
         s("vless://x@elsewhere.example:2053#Named"),
         s("sub_a"),
         {}},
        {"same name once in the saved group: found", s("vless://x@elsewhere.example:2053#Named"), s("sub_b"),
         s("trojan://pw@dup.example:443?sni=x#Named"), SelSource::group, s("sub_b")},
        {"same name twice in the saved group: not found",
         s("vless://x@elsewhere.example:2053#Beta"),
         s("sub_b"),
         {}},
        {"a name in the imported list is not looked up by name",
         s("vless://x@elsewhere.example:2053#Mine"),
         s("imported"),
         {}},
        {"not a link at all", s("just some words #Alpha"), s("sub_a"), {}},
        {"empty key", s(""), s("sub_a"), {}},
        {"a best-of selection is no row", s("auto:sub_a"), s("sub_a"), {}},
    };
    for (const HitCase& c : cases) {
        // When several rows have the same key, a free row comes first, then one in the saved
        // group, then one of the same name, then the first in list order. The upper-case DUP host
        // makes the exact link miss while the key still matches, which is what lets those cases
        // reach the later rules: #Named gives sub_b's Named without a saved group, but Dup A once
        // sub_a is saved.
        const std::optional<SelHit> hit = resolveSelection(c.key, state, c.savedGroup);
        // A case without an expected link ends here, because the checks below dereference c.uri.
        // The message may dereference hit, since it is built only when the check fails and hit
        // then has a value.
        if (!c.uri) {
            EXPECT_FALSE(hit.has_value()) << c.name << ": found " << hit->row.entry.uri.toStdString();
            continue;
        }
        // This has to be an ASSERT, because the next lines read through hit. A failure here ends
        // the whole test, so the cases after it don't run.
        ASSERT_TRUE(hit.has_value()) << c.name;
        EXPECT_EQ(hit->row.entry.uri, *c.uri) << c.name;
        EXPECT_EQ(hit->source, c.source) << c.name;
        EXPECT_EQ(hit->groupId, c.groupId) << c.name;
    }
}

// Makes sure that nothing worked out for a list in one call is used for a different list in the
// next. The same state is edited, reordered and then set beside another list of equal length, and
// each lookup has to answer from the rows as they are at that moment.
TEST(ResolveSelection, KeysFollowTheListWhenLinksChangeBetweenCalls) {
    ConfigsState state = listState();
    const QString oldAlpha = QStringLiteral("vless://a1@a.example:443?security=tls&type=ws#Alpha");
    // This first call comes before any edit, so that anything kept between calls would already
    // hold Alpha's old text when the list changes.
    ASSERT_TRUE(resolveSelection(oldAlpha, state));

    // Edited in place: the text is copied away from the one seen before.
    state.groups[0].configs[0].entry.uri.replace(QStringLiteral("a.example"), QStringLiteral("c.example"));
    // The parameters are in another order than in the row, so the exact link can't match and the
    // answer depends on the row's key. No saved group is passed, so the server and name rules
    // can't find the row either.
    EXPECT_FALSE(resolveSelection(QStringLiteral("vless://a1@a.example:443?type=ws&security=tls"), state));
    const auto moved =
        resolveSelection(QStringLiteral("vless://a1@c.example:443?type=ws&security=tls"), state);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->groupId, QStringLiteral("sub_a"));

    // Rows that change places keep their own keys.
    std::swap(state.groups[0], state.groups[1]);
    // After the swap sub_b stands first, so Beta has another position in the whole list. The name
    // x belongs to no row and the text equals no link, so a key still tied to the old position
    // would give the wrong row or none. Comparing the full link below shows which row was hit.
    const auto beta =
        resolveSelection(QStringLiteral("vless://b3@b.example:8443?security=tls&sni=b#x"), state);
    ASSERT_TRUE(beta);
    EXPECT_EQ(beta->row.entry.uri, QStringLiteral("vless://b3@b.example:8443?security=tls&sni=b#Beta"));

    // A different list of the same length.
    size_t rows = state.freeConfigs.size() + state.importedConfigs.size();
    // Adds up the rows of all three lists: 1 free, 1 imported, 7 in sub_a and 4 in sub_b make 13.
    for (const ConfigGroup& g : state.groups) rows += g.configs.size();
    ConfigsState other;
    // With 13 rows in state this makes 12 equal rows, and the socks row after them brings the list
    // to 13 as well, so the number of rows can't tell the two lists apart.
    other.importedConfigs.assign(rows - 1, row("ss://YWVzLTEyOC1nY206cHc@o.example:8388#Same"));
    other.importedConfigs.push_back(row("socks://s.example:1080#S"));
    EXPECT_FALSE(resolveSelection(oldAlpha, other));
    // The socks row is last in the list, and the changed name makes the exact link miss, so the
    // key at that last position has to belong to this list and not to the one before.
    EXPECT_TRUE(resolveSelection(QStringLiteral("socks://s.example:1080#renamed"), other));
    // Goes back to the first list after a lookup in the other, so switching has to work in both
    // directions.
    EXPECT_TRUE(resolveSelection(QStringLiteral("vless://b3@b.example:8443?security=tls&sni=b#Beta"), state));
}

// An auto: key is answered with the text after its prefix, whether or not such a group exists:
// auto:gone gives gone. A link is answered with the group of the row it matches, and a link that
// matches no row gives nullopt, not an empty id.
TEST(GroupIdOf, TellsTheGroupOfASelection) {
    const ConfigsState state = listState();
    EXPECT_EQ(groupIdOf(QStringLiteral("auto:sub_b"), state), QStringLiteral("sub_b"));
    EXPECT_EQ(groupIdOf(QStringLiteral("auto:gone"), state), QStringLiteral("gone"));
    EXPECT_EQ(groupIdOf(QStringLiteral("trojan://secret@imp.example:443#x"), state),
              QStringLiteral("imported"));
    // sub_a holds a row with this connection too, so the expected answer also shows that the free
    // list goes before the groups here.
    EXPECT_EQ(groupIdOf(QStringLiteral("vless://f@free.example:443?security=tls&type=tcp"), state),
              QStringLiteral("free"));
    EXPECT_EQ(groupIdOf(QStringLiteral("vless://nowhere@n.example:1#x"), state), std::nullopt);
}

// The imported rows come before the free ones in the argument list, the reverse of the order in
// which rows are picked. Both have the same type, so swapping them compiles and quietly changes
// what a case tests.
ConfigsState listsOf(std::vector<ConfigGroup> groups, std::vector<PingedConfig> imported,
                     std::vector<PingedConfig> free = {}) {
    ConfigsState s;
    s.groups = std::move(groups);
    s.importedConfigs = std::move(imported);
    s.freeConfigs = std::move(free);
    return s;
}

// Both flags have to be set before a row that isn't found counts as gone. With cacheLoaded alone,
// as in the loading state below, decideSelection keeps the vanished selection. The state is taken
// by value, so the caller's copy stays as it was.
ConfigsState ready(ConfigsState s) {
    s.cacheLoaded = true;
    s.subsSettled = true;
    return s;
}

// With a single group the decision may pick by itself, as its best-of or as one row. Two usable
// rows give auto:sub_one. With dns at 5, ovpn at 10, an information row at 1 and an unmeasured
// vless row, only the vless row counts for a best-of, so a single row is picked instead: DNS and
// information rows are passed over, and the ovpn row wins because it is measured. A filled ended
// also rules out the best-of.
ConfigsState oneGroup(std::vector<PingedConfig> rows, std::optional<QString> ended = std::nullopt) {
    ConfigsState s;
    s.groups = {group("sub_one", std::move(rows))};
    s.groups[0].endedReason = std::move(ended);
    return ready(s);
}

// The three parts of expected are the selected link or auto: key, whether the selection is an
// automatic one, and the group to save with it. An empty third part means that the saved selection
// is not to be written again.
struct DecideCase {
    std::string name;
    SelectionInputs in;
    SelectionDecision expected;
};

TEST(DecideSelection, KeepsRestoresOrPicksTheSelection) {
    const QString alpha = QStringLiteral("vless://a1@a.example:443?security=tls&type=ws#Alpha");
    // Has the connection of alpha with its parameters swapped and another name, so the row is
    // found by key even without a saved group.
    const QString alphaRewritten = QStringLiteral("vless://a1@a.example:443?type=ws&security=tls#Alpha v2");
    const QString beta = QStringLiteral("vless://b3@b.example:8443?security=tls&sni=b#Beta");
    // Differs from beta in sni, so the keys differ as well and the row can be found only by its
    // server, which needs sub_b as the saved group.
    const QString betaMoved = QStringLiteral("vless://b3@b.example:8443?security=tls&sni=nine#Beta");
    const QString imported = QStringLiteral("trojan://secret@imp.example:443#Mine");
    const QString gone = QStringLiteral("vless://gone@gone.example:443#Gone");
    const ConfigsState lists = ready(listState());
    // Sets cacheLoaded but not subsSettled, so the lists count as still loading and a selection
    // that isn't found is kept.
    ConfigsState loading = listState();
    loading.cacheLoaded = true;
    ConfigsState freeLoading = lists;
    freeLoading.freeLoading = true;
    // Starts from freeLoading, so the free list is still marked as loading. freeFetchedOnce is the
    // one difference between the two states, and it turns a vanished selection from kept into
    // dropped.
    ConfigsState freeFetched = freeLoading;
    freeFetched.freeFetchedOnce = true;
    const std::optional<QString> none;
    const QString subA = QStringLiteral("sub_a"), subB = QStringLiteral("sub_b");
    const QString autoA = QStringLiteral("auto:sub_a"), autoGone = QStringLiteral("auto:sub_gone");

    // Fields a case leaves out keep their defaults. Taken together, the cases say that a selection
    // still in the lists stays or is followed to its rewritten link, that an automatic one gives
    // way to the saved link unless busy is set, and that a vanished one is dropped only once the
    // lists are ready and the settings are read. Whatever is taken from connectedUri or picked is
    // marked automatic: current gone with beta connected gives beta and true. With the two groups
    // of listState() nothing is picked.
    const DecideCase cases[] = {
        {"a best-of selection stays while its group exists",
         {.restored = true,
          .savedUri = alpha,
          .savedGroup = subA,
          .currentAuto = true,
          .current = autoA,
          .state = lists},
         {autoA, true, none}},
        {"a best-of selection of a gone group stays while the lists load",
         {.restored = true, .currentAuto = false, .current = autoGone, .state = loading},
         {autoGone, false, none}},
        {"a best-of selection of a gone group falls back once the lists are ready",
         {.restored = true, .current = autoGone, .state = lists},
         {none, false, none}},
        {"a gone best-of selection gives way to the saved link",
         {.restored = true, .savedUri = imported, .current = autoGone, .state = lists},
         {imported, false, none}},
        {"a missing selection returns to the saved best-of group",
         {.restored = true, .savedUri = autoA, .state = lists},
         {autoA, false, none}},
        {"a saved best-of group that is gone is not restored",
         {.restored = true, .savedUri = autoGone, .state = lists},
         {none, false, none}},
        {"an automatic selection gives way to the saved link",
         {.restored = true,
          .savedUri = beta,
          .savedGroup = subB,
          .currentAuto = true,
          .current = imported,
          .state = lists},
         {beta, false, none}},
        {"the saved link rewritten: restored and saved again with its group",
         {.restored = true, .savedUri = alphaRewritten, .savedGroup = subA, .state = lists},
         {alpha, false, subA}},
        {"the saved link moved to other parameters: found through the saved group",
         {.restored = true, .savedUri = betaMoved, .savedGroup = subB, .state = lists},
         {beta, false, subB}},
        {"a tunnel up: the saved selection does not replace an automatic one",
         {.restored = true,
          .savedUri = beta,
          .savedGroup = subB,
          .currentAuto = true,
          .current = imported,
          .state = lists,
          .busy = true},
         {imported, true, none}},
        {"before the settings are read nothing is restored or picked",
         {.restored = false, .savedUri = beta, .state = lists},
         {none, false, none}},
        {"a user's selection is kept over the saved one",
         {.restored = true, .savedUri = beta, .savedGroup = subB, .current = imported, .state = lists},
         {imported, false, none}},
        {"the user's selection rewritten: followed, not saved when it is not the saved one",
         {.restored = true, .savedUri = beta, .current = alphaRewritten, .state = lists},
         {alpha, false, none}},
        {"the saved selection rewritten: followed and saved with its group",
         {.restored = true,
          .savedUri = alphaRewritten,
          .savedGroup = subA,
          .current = alphaRewritten,
          .state = lists},
         {alpha, false, subA}},
        {"the current selection moved: found only through the saved group when it is the saved one",
         {.restored = true, .savedUri = betaMoved, .savedGroup = subB, .current = betaMoved, .state = lists},
         {beta, false, subB}},
        {"an automatic selection moved is not looked up by server",
         {.restored = true,
          .savedUri = betaMoved,
          .savedGroup = subB,
          .currentAuto = true,
          .current = betaMoved,
          .state = lists,
          .busy = true},
         {none, false, none}},
        {"a vanished selection stays while the lists load",
         {.restored = true, .current = gone, .state = loading},
         {gone, false, none}},
        {"a vanished selection stays while the free list loads without a fetch",
         {.restored = true, .current = gone, .state = freeLoading},
         {gone, false, none}},
        {"the free list's first fetch counts as ready",
         {.restored = true, .current = gone, .state = freeFetched},
         {none, false, none}},
        {"a saved group other than free makes the lists ready while the free list loads",
         {.restored = true, .savedGroup = subA, .current = gone, .state = freeLoading},
         {none, false, none}},
        {"a vanished selection before the settings are read stays",
         {.restored = false, .current = gone, .state = lists},
         {gone, false, none}},
        {"a vanished selection gives way to the connected link",
         {.connectedUri = beta, .restored = true, .current = gone, .state = lists},
         {beta, true, none}},
        {"the connected link rewritten is found by its key",
         {.connectedUri = alphaRewritten, .restored = true, .state = lists},
         {alpha, true, none}},
        {"an empty connected link is no connection",
         {.connectedUri = QString(), .restored = true, .state = lists},
         {none, false, none}},
        {"two groups and nothing to follow: nothing selected",
         {.restored = true, .state = lists},
         {none, false, none}},
        {"one group of two usable rows: its best-of",
         {.restored = true,
          .state = oneGroup({row("vless://x@1.example:443#One"), row("vless://x@2.example:443#Two")})},
         {QStringLiteral("auto:sub_one"), true, none}},
        {"one ended group: a row instead of its best-of",
         {.restored = true,
          .state = oneGroup({row("vless://x@1.example:443#One"), row("vless://x@2.example:443#Two", 80)},
                            QStringLiteral("expired"))},
         {QStringLiteral("vless://x@2.example:443#Two"), true, none}},
        {"one group whose other rows are DNS, OpenVPN or information: the first measured of the rest",
         {.restored = true,
          .state = oneGroup({row("dns://1.1.1.1#D", 5), row("ovpn://cmVtb3RlIHg#O", 10),
                             row("vless://00000000-0000-0000-0000-000000000000@0.0.0.0:1#Info", 1),
                             row("vless://x@1.example:443#One")})},
         {QStringLiteral("ovpn://cmVtb3RlIHg#O"), true, none}},
        {"one group of a single usable row: that row",
         {.restored = true,
          .state = oneGroup({row("dns://1.1.1.1#D", 5), row("vless://x@1.example:443#One")})},
         {QStringLiteral("vless://x@1.example:443#One"), true, none}},
        {"no groups, only imported rows: the first",
         {.restored = true, .state = ready(listsOf({}, {row("vless://x@i.example:443#I")}))},
         {QStringLiteral("vless://x@i.example:443#I"), true, none}},
        {"nothing usable at all: nothing",
         {.restored = true, .state = ready(listsOf({}, {row("dns://8.8.8.8#D")}))},
         {none, false, none}},
    };
    for (const DecideCase& c : cases) {
        // The decision is compared as a whole, so a right link with a wrong automatic flag or a
        // wrong group to save fails too. The message prints all three parts, which shows the one
        // that differs.
        const SelectionDecision got = decideSelection(c.in);
        EXPECT_EQ(got, c.expected) << c.name << ": got " << got.toString().toStdString();
    }
}

// An optional that holds a null QString is still a filled optional, so emptyUri and noUri are two
// different decisions. Equality, hash and printed text all have to keep them apart, or a change
// from one to the other could go unnoticed.
TEST(SelectionDecision, ComparesHashesAndPrintsAllThreeFields) {
    const SelectionDecision a{QStringLiteral("vless://x@h:1"), true, QStringLiteral("sub_a")};
    const SelectionDecision emptyUri{QString(), true, QStringLiteral("sub_a")};
    const SelectionDecision noUri{std::nullopt, true, QStringLiteral("sub_a")};
    EXPECT_EQ(a, (SelectionDecision{QStringLiteral("vless://x@h:1"), true, QStringLiteral("sub_a")}));
    EXPECT_NE(a, (SelectionDecision{QStringLiteral("vless://x@h:1"), false, QStringLiteral("sub_a")}));
    EXPECT_NE(a, (SelectionDecision{QStringLiteral("vless://x@h:1"), true, std::nullopt}));
    EXPECT_NE(emptyUri, noUri);
    // Equal values must have equal hashes, or hash containers would fail to find a decision they
    // hold.
    EXPECT_EQ(qHash(a),
              qHash(SelectionDecision{QStringLiteral("vless://x@h:1"), true, QStringLiteral("sub_a")}));
    // Hashes of unequal values may collide in general. For this pair they must not, so the hash
    // has to take in whether the link is present and not only its text.
    EXPECT_NE(qHash(emptyUri), qHash(noUri));
    EXPECT_EQ(a.toString(),
              QStringLiteral("SelectionDecision(vless://x@h:1, auto: true, persistGroup: sub_a)"));
    EXPECT_EQ(noUri.toString(), QStringLiteral("SelectionDecision(null, auto: true, persistGroup: sub_a)"));
}

// Rows are gone through in the order groups, free, imported. The first usable row with a ping
// wins, however slow it is, and only when none is measured does the first usable row win. G at 300
// beats F at 5 because its group comes first, and an imported row at 900 beats the unmeasured rows
// A and F before it. This is not a search for the lowest ping.
TEST(AutoPickRow, PicksTheFirstMeasuredUsableRowInGroupOrder) {
    struct Case {
        std::string name;
        ConfigsState state;
        std::optional<QString> uri;
    };
    const Case cases[] = {
        {"groups come before the free and imported rows",
         listsOf({group("g", {row("vless://x@g.example:443#G", 300)})},
                 {row("vless://x@i.example:443#I", 10)}, {row("vless://x@f.example:443#F", 5)}),
         QStringLiteral("vless://x@g.example:443#G")},
        {"the first measured row wins over earlier unmeasured ones",
         listsOf({group("g", {row("vless://x@a.example:443#A")})}, {row("vless://x@i.example:443#I", 900)},
                 {row("vless://x@f.example:443#F")}),
         QStringLiteral("vless://x@i.example:443#I")},
        {"free rows come before imported ones when none is measured",
         listsOf({}, {row("vless://x@i.example:443#I")}, {row("vless://x@f.example:443#F")}),
         QStringLiteral("vless://x@f.example:443#F")},
        {"DNS and information rows are never picked, even measured",
         listsOf({group("g", {row("dns://1.1.1.1#D", 1),
                              row("vless://00000000-0000-0000-0000-000000000000@0.0.0.0:1#Info", 1),
                              row("vless://x@u.example:443#U")})},
                 {}),
         QStringLiteral("vless://x@u.example:443#U")},
        {"only DNS and information rows: nothing",
         listsOf({group("g", {row("dns://1.1.1.1#D", 1),
                              row("vless://00000000-0000-0000-0000-000000000000@0.0.0.0:1#Info", 1)})},
                 {}),
         std::nullopt},
        {"an empty list: nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<PingedConfig> got = autoPickRow(c.state);
        // The link is wrapped in an optional by hand because a plain QString and nullopt have no
        // common type for the conditional. A missing row and a missing expectation then compare as
        // equal.
        EXPECT_EQ(got ? std::optional<QString>(got->entry.uri) : std::nullopt, c.uri) << c.name;
    }
}

// The number in node_N counts members from zero, so node_3 is the fourth of four. A position
// outside the list, a tag of another form or no tag at all leads to the first member. The member
// is then looked up in the lists, and if a row has its connection, that row is returned in its
// place.
TEST(AutoPickEntry, NamesTheMemberTheEngineUses) {
    ConfigsState state;
    // Of the four members only the second has a row here, with its parameters swapped and another
    // name. So node_1 comes back as Two renamed, and the others come back as they were passed in.
    state.groups = {group("sub_a", {row("vless://m2@two.example:443?type=ws&sni=s#Two renamed")})};
    const std::vector<ConfigEntry> four = {
        {QStringLiteral("One"), QStringLiteral("vless://m1@one.example:443#One")},
        {QStringLiteral("Two"), QStringLiteral("vless://m2@two.example:443?sni=s&type=ws#Two")},
        {QStringLiteral("Three"), QStringLiteral("vless://m3@three.example:443#Three")},
        {QStringLiteral("Four"), QStringLiteral("vless://m4@four.example:443#Four")},
    };
    struct Case {
        std::string name;
        std::optional<QString> tag;
        std::optional<QString> remark;
    };
    const Case cases[] = {
        {"node_3 of four is the fourth", QStringLiteral("node_3"), QStringLiteral("Four")},
        {"node_0 is the first", QStringLiteral("node_0"), QStringLiteral("One")},
        {"node_9 of four is the first", QStringLiteral("node_9"), QStringLiteral("One")},
        {"a negative position is the first", QStringLiteral("node_-1"), QStringLiteral("One")},
        {"a tag of another form is the first", QStringLiteral("proxy"), QStringLiteral("One")},
        {"no tag is the first", std::nullopt, QStringLiteral("One")},
        {"a member in the lists shows its current row", QStringLiteral("node_1"),
         QStringLiteral("Two renamed")},
    };
    for (const Case& c : cases) {
        const std::optional<ConfigEntry> got = autoPickEntry(four, c.tag, state, QStringLiteral("sub_a"));
        EXPECT_EQ(got ? std::optional<QString>(got->remark) : std::nullopt, c.remark) << c.name;
    }
    // Without members there is no first one to fall back on, so even a well-formed tag gives
    // nothing.
    EXPECT_FALSE(autoPickEntry({}, QStringLiteral("node_0"), state, QStringLiteral("sub_a")));
}

}  // namespace
}  // namespace harlix
