// Where the portrait screen shows its selection bar as the list scrolls: in the shown page's
// toolbar while that is in sight, in the sticky band once the list has scrolled past it, and
// back in the toolbar when a subscription page comes back up.
#include "features/vpn/connect/selection_bar_place.h"

#include <gtest/gtest.h>

namespace harlix {
namespace {

constexpr double kD = 192;  // an idle hero's collapse distance

TEST(SelectionBarPlace, WhereTheBarShows) {
    struct Case {
        const char* name;
        SelectionBarInputs in;
        SelectionBarPlace place;
    };
    const auto on = [](bool subPage, bool inlineFlag, std::optional<double> offset) {
        return SelectionBarInputs{true, true, subPage, inlineFlag, offset, kD};
    };
    const Case cases[] = {
        {"no selection: nowhere", {false, true, true, true, 0.0, kD}, {}},
        {"a selection of another page's rows: nowhere", {true, false, true, true, 500.0, kD}, {}},
        {"a subscription page at its top: the toolbar", on(true, true, 0.0), {false, true, false}},
        {"scrolled exactly to the slack: still the toolbar", on(true, true, kD + 12), {false, true, false}},
        {"scrolled past it: the sticky band, the toolbar keeping its room",
         on(true, true, kD + 12.5),
         {true, true, false}},
        {"put in the band and still scrolled past: stays there",
         on(true, false, 400.0),
         {true, false, false}},
        {"put in the band, the list back up: the toolbar again", on(true, false, 100.0), {false, true, true}},
        {"the imported page at its top: its own toolbar", on(false, true, 0.0), {false, true, false}},
        {"the imported page keeps its toolbar's bar whatever the flag",
         on(false, false, 50.0),
         {false, true, false}},
        {"the imported page scrolled past: the sticky band too",
         on(false, false, 300.0),
         {true, true, false}},
        {"no list: at its top", on(true, true, std::nullopt), {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SelectionBarPlace got = SelectionBarRules::place(c.in);
        EXPECT_EQ(got.sticky, c.place.sticky);
        EXPECT_EQ(got.inToolbar, c.place.inToolbar);
        EXPECT_EQ(got.backInline, c.place.backInline);
    }
}

TEST(SelectionBarPlace, ANewSelectionStartsInTheToolbarUnlessScrolledPastIt) {
    EXPECT_TRUE(SelectionBarRules::startsInline(std::nullopt, kD));
    EXPECT_TRUE(SelectionBarRules::startsInline(0.0, kD));
    EXPECT_TRUE(SelectionBarRules::startsInline(kD + 12, kD));
    EXPECT_FALSE(SelectionBarRules::startsInline(kD + 13, kD));
    // A connected hero folds further, so the toolbar stays in sight longer.
    EXPECT_TRUE(SelectionBarRules::startsInline(250.0, 262));
}

}  // namespace
}  // namespace harlix
