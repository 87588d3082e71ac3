// The portrait pager over changing sub-page ids: kept on the user's page, moving to a new
// subscription or a requested page, landing once at start, retiring vanished pages' keys.
#include "features/vpn/connect/sub_pager.h"

#include <gtest/gtest.h>

namespace harlix {
namespace {

// Each case drives one pager through its steps, so a later step starts from the index and known
// ids the earlier ones left.
TEST(SubPager, FollowsTheIds) {
    struct Step {
        QStringList ids;
        bool loaded = true;
        std::optional<int> settle;  // the user settles here first
        std::optional<QString> request;
        // Expected after the sync.
        int index = 0;
        // The sync only names the page to move to. The index stays where it was until the pager is
        // told it settled, so a step can expect index 0 together with a move to 3.
        std::optional<int> animateTo;
        QStringList retired;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const QString a = QStringLiteral("sub_a"), b = QStringLiteral("sub_b"), c = QStringLiteral("sub_c"),
                  d = QStringLiteral("sub_d"), free = QStringLiteral("free"),
                  imp = QStringLiteral("imported");
    // Ids that appear after the first loaded sync count as new. In the second case the unloaded
    // {a} is ignored, {a, b} becomes the base, and only c is moved to, at 2. In the third the user
    // is on 2 when c goes, so the index is clamped to 1. In the fourth b shifts from 1 to 2 as
    // free comes in front, and the move goes to free at 0.
    const std::vector<Case> cases = {
        {"the first loaded build moves nowhere, a later subscription is moved to",
         {{{a, b, c}, true, {}, {}, 0, {}, {}}, {{a, b, c, d}, true, {}, {}, 0, 3, {}}}},
        {"ids before the cache loaded do not seed",
         {{{a}, false, {}, {}, 0, {}, {}},
          {{a, b}, true, {}, {}, 0, {}, {}},
          {{a, b, c}, true, {}, {}, 0, 2, {}}}},
        {"a removed page keeps the index clamped and retires its key",
         {{{a, b, c}, true, {}, {}, 0, {}, {}},
          {{a, b, c}, true, 2, {}, 2, {}, {}},
          {{a, b}, true, {}, {}, 1, {}, {QStringLiteral("sub:sub_c")}}}},
        {"the user's page keeps its place when a page is put before it",
         {{{a, b}, true, {}, {}, 0, {}, {}},
          {{a, b}, true, 1, {}, 1, {}, {}},
          {{free, a, b}, true, {}, {}, 2, 0, {}}}},
        {"the first imported configuration appends a page without moving",
         {{{a}, true, {}, {}, 0, {}, {}}, {{a, imp}, true, {}, {}, 0, {}, {}}}},
        {"a requested page is moved to as soon as it exists",
         {{{a, b}, true, {}, imp, 0, {}, {}}, {{a, b, imp}, true, {}, {}, 0, 2, {}}}},
        {"a requested page that exists moves the same pager",
         {{{a, b}, true, {}, {}, 0, {}, {}}, {{a, b}, true, {}, b, 0, 1, {}}}},
        {"no ids, no pager", {{{}, true, {}, {}, 0, {}, {}}}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        SubPager p;
        int i = 0;
        for (const Step& s : cs.steps) {
            SCOPED_TRACE(i++);
            // The settle and the request come before the sync, because the sync is what resolves
            // them against the new ids. A request for a missing page waits for a sync that has it.
            if (s.settle) p.settled(*s.settle);
            if (s.request) p.request(*s.request);
            const SubPagerSync out = p.sync(s.ids, s.loaded);
            EXPECT_EQ(p.index(), s.index);
            EXPECT_EQ(out.animateTo, s.animateTo);
            EXPECT_EQ(out.retiredKeys, s.retired);
            EXPECT_EQ(p.exists(), !s.ids.isEmpty());
        }
    }
}

TEST(SubPager, LandsOnceOnTheSelectionsPageElseTheLastVisited) {
    struct Case {
        const char* name;
        std::optional<QString> selection;
        QString last;
        bool restored;
        std::optional<int> jump;
    };
    // The pages are sub_a at 0, sub_b at 1 and imported at 2. A selection wins over the last
    // visited page. A missing page or the one already shown gives no jump but still uses up the
    // landing; only a call before the restore leaves it open.
    const std::vector<Case> cases = {
        {"the selection's group", QStringLiteral("sub_b"), QStringLiteral("imported"), true, 1},
        {"the last visited page", std::nullopt, QStringLiteral("imported"), true, 2},
        {"a stored page that is gone", std::nullopt, QStringLiteral("sub_x"), true, std::nullopt},
        {"already there", QStringLiteral("sub_a"), QString(), true, std::nullopt},
        {"not restored yet", QStringLiteral("sub_b"), QString(), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubPager p;
        p.sync({QStringLiteral("sub_a"), QStringLiteral("sub_b"), QStringLiteral("imported")}, true);
        EXPECT_EQ(p.land(c.selection, c.last, c.restored, true), c.jump);
        EXPECT_EQ(p.landed(), c.restored);
        // The second call asks for sub_b. It may jump only where the first came before the
        // restore, since there the landing is still to be made.
        EXPECT_EQ(p.land(QStringLiteral("sub_b"), QString(), true, true).has_value(),
                  !c.restored && p.index() != 1)
            << "once";
    }
    SubPager moved;
    moved.sync({QStringLiteral("sub_a"), QStringLiteral("sub_b")}, true);
    EXPECT_EQ(moved.settled(1), QStringLiteral("sub_b"));
    EXPECT_EQ(moved.activeKey(), QStringLiteral("sub:sub_b"));
    // Landing on sub_a would be a jump from 1 to 0, but settling on a page by hand has already
    // ended the chance to land.
    EXPECT_EQ(moved.land(QStringLiteral("sub_a"), QString(), true, true), std::nullopt)
        << "the user moved first";
}

}  // namespace
}  // namespace harlix
