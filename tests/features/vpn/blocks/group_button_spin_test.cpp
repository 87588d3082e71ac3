// The group buttons' turning icons: the round button completes its turn before it rests, the
// pill stops at once and never turns with motion off.
#include <gtest/gtest.h>

#include <vector>

#include "features/vpn/blocks/group_button_spin.h"

namespace harlix {
namespace {

// Checks two sets of spin rules as plain decisions, without any animation running. GroupPingSpin
// remembers whether it is finishing a turn, so its cases are sequences: start once, then update
// per step, then runEnded when the finishing run completes. updateButtonSpin gets all it needs in
// its three arguments, so its cases are single calls. Both answer with a SpinAction for the caller
// to carry out.
TEST(GroupPingSpin, BusySpellsOfTheRoundButton) {
    // Each step: busy as updated, whether the spin animates at that moment, and what is asked.
    struct Step {
        // The caller reports animating itself, so a case can describe a spin that is still moving
        // after busy has gone false.
        bool busy, animating;
        SpinAction want;
    };
    struct Case {
        const char* name;
        bool busyAtStart;
        std::vector<Step> steps;
        bool endRun;  // the finishing run then completes
        SpinAction afterRun;
    };
    const std::vector<Case> cases = {
        {"busy ends at a quarter turn: the turn completes, then rests at 0",
         true,
         {{false, true, SpinAction::runToEnd}},
         true,
         SpinAction::reset},
        {"busy comes back before the turn completes: keeps spinning",
         true,
         {{false, true, SpinAction::runToEnd}, {true, true, SpinAction::repeat}},
         true,
         SpinAction::none},
        {"busy while already spinning: nothing new",
         true,
         {{true, true, SpinAction::none}},
         false,
         SpinAction::none},
        {"busy after resting: spins again",
         false,
         {{true, false, SpinAction::repeat}},
         false,
         SpinAction::none},
        {"idle while resting: nothing", false, {{false, false, SpinAction::none}}, true, SpinAction::none},
        {"idle twice while finishing: one finishing run",
         true,
         {{false, true, SpinAction::runToEnd}, {false, true, SpinAction::none}},
         true,
         SpinAction::reset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case keeps a finishing run left open by one case out of the next.
        GroupPingSpin spin;
        EXPECT_EQ(spin.start(c.busyAtStart), c.busyAtStart ? SpinAction::repeat : SpinAction::none);
        for (std::size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(spin.update(c.steps[i].busy, c.steps[i].animating), c.steps[i].want) << "step " << i;
        if (c.endRun) {
            // The answer depends on the steps before it: reset if a finishing run was still
            // wanted, none if busy came back in the meantime or nothing was spinning. A reset in
            // those cases would stop a live spin or act on an icon at rest.
            EXPECT_EQ(spin.runEnded(), c.afterRun);
        }
    }
}

TEST(UpdateButtonSpin, ThePill) {
    struct Case {
        const char* name;
        bool busy, motion, animating;
        SpinAction want;
    } const cases[] = {
        {"busy starts it", true, true, false, SpinAction::repeat},
        {"busy while spinning: started once", true, true, true, SpinAction::none},
        {"idle stops it at once", false, true, true, SpinAction::reset},
        {"busy with motion off: still", true, false, false, SpinAction::reset},
        {"motion turned off while spinning", true, false, true, SpinAction::reset},
    };
    // Motion off wins over busy and gives reset even when nothing animates. The animating flag
    // decides between repeat and none when busy and motion are both true.
    for (const Case& c : cases) EXPECT_EQ(updateButtonSpin(c.busy, c.motion, c.animating), c.want) << c.name;
}

}  // namespace
}  // namespace harlix
