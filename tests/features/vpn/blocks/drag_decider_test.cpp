// Whose drag it is: the first clear move decides, by axis and by direction.
#include <QPointF>

#include <gtest/gtest.h>

#include <vector>

#include "features/vpn/blocks/drag_decider.h"

namespace harlix {
namespace {

using Verdict = DragDecider::Verdict;

// A move of 4 on both axes decides nothing and 5 on one is enough. With allowedSign -1, going from
// (100, 100) to (95, 103) is 5 left against 3 down, so it is accepted; (105, 100) goes the wrong
// way and gives up.
TEST(DragDecider, TheFirstClearMoveDecides) {
    struct Case {
        const char* name;
        int allowedSign;
        std::vector<QPointF> moves;  // from a press at (100, 100)
        std::vector<Verdict> want;
    } const cases[] = {
        {"5 down and 3 across", -1, {{97, 105}}, {Verdict::giveUp}},
        {"5 across the allowed way and 3 down", -1, {{95, 103}}, {Verdict::accept}},
        {"5 across the other way", -1, {{105, 100}}, {Verdict::giveUp}},
        {"rightward where right is allowed", 1, {{105, 101}}, {Verdict::accept}},
        {"leftward where right is allowed", 1, {{95, 100}}, {Verdict::giveUp}},
        {"4 in both axes decides nothing",
         -1,
         {{96, 104}, {104, 96}, {94, 100}, {120, 100}},
         {Verdict::undecided, Verdict::undecided, Verdict::accept, Verdict::pass}},
        {"diagonal: across wins a tie", -1, {{95, 95}}, {Verdict::accept}},
        {"straight down 5", -1, {{100, 105}}, {Verdict::giveUp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DragDecider d(c.allowedSign);
        d.down({100, 100});
        // All moves of a row go to one decider, so order matters: once a verdict is given, later
        // moves return pass.
        for (std::size_t i = 0; i < c.moves.size(); ++i)
            EXPECT_EQ(d.move(c.moves[i]), c.want[i]) << "move " << i;
    }
}

TEST(DragDecider, ANewPressStartsOverAndLosingThePointerForgetsThePress) {
    DragDecider d(-1);
    d.down({0, 0});
    ASSERT_EQ(d.move({0, 10}), Verdict::giveUp);
    d.down({50, 50});
    // From the new press this is 10 to the left and allowed; from the old one at (0, 0) it would
    // be 40 to the right and refused.
    EXPECT_EQ(d.move({40, 50}), Verdict::accept) << "measured from the new press";
    d.lastPointerGone();
    EXPECT_FALSE(d._decided);
    EXPECT_FALSE(d._start);
    EXPECT_EQ(d.move({0, 0}), Verdict::pass) << "no press: nothing to decide";
}

}  // namespace
}  // namespace harlix
