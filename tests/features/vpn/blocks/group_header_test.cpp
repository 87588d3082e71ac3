// The desktop group header's rules: the usage tone, the width from which the meta text and the
// bar show, the bar's fill, the chevrons' turns and the pinned header's measures.
#include "features/vpn/blocks/group_header.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "design/tolmar_tokens.h"

namespace harlix {
namespace {

// Checks the group header's rules as plain values, with no scene loaded. GroupHeaderLook::of turns
// usage, the ended flag, the width and the input kind into a tone, a wide flag, a bar fill and a
// scale. Separate functions give the pinned header's measures and the chevrons' turns. The colours
// also depend on the global TolmarTokens::active, which the colour test switches and then puts
// back.
constexpr std::nullopt_t none = std::nullopt;

TEST(GroupHeaderRules, ToneWidthAndFill) {
    struct Case {
        const char* name;
        std::optional<double> used;
        bool ended;
        double width;
        ShellInput input;
        const char* tone;
        bool wide;
        std::optional<double> fill;
    };
    // Fill is what remains after clamping the used share to 0..1, so 1.3 gives 0 and -0.4 gives 1.
    // The tone changes at 0.8 and 0.95, both included, and ended overrides it without touching the
    // fill. The width limit grows with the input's scale: 620 * 1.2 = 744, so remote input at 700
    // is narrow.
    const Case cases[] = {
        {"half used: half the bar left, in success", 0.5, false, 800, ShellInput::pointer, "successTone",
         true, 0.5},
        {"just under 0.8 is still success", 0.7999, false, 800, ShellInput::pointer, "successTone", true,
         0.2001},
        {"0.8 turns to warning", 0.8, false, 800, ShellInput::pointer, "warningTone", true, 0.2},
        {"0.9 used: a tenth left, in warning", 0.9, false, 800, ShellInput::pointer, "warningTone", true,
         0.1},
        {"0.95 turns bad", 0.95, false, 800, ShellInput::pointer, "pingBad", true, 0.05},
        {"past all is clamped: an empty bar, bad", 1.3, false, 800, ShellInput::pointer, "pingBad", true,
         0.0},
        {"below nothing is clamped: a full bar", -0.4, false, 800, ShellInput::pointer, "successTone", true,
         1.0},
        {"ended is bad whatever was used", 0.1, true, 800, ShellInput::pointer, "pingBad", true, 0.9},
        {"ended without usage: bad, no bar", none, true, 800, ShellInput::pointer, "pingBad", true, none},
        {"no usage reads as nothing used, no bar", none, false, 800, ShellInput::pointer, "successTone", true,
         none},
        {"a fraction that is no number counts as none", std::numeric_limits<double>::quiet_NaN(), false, 800,
         ShellInput::pointer, "successTone", true, none},
        {"exactly 620 is wide", 0.5, false, 620, ShellInput::touch, "successTone", true, 0.5},
        {"below 620 is narrow: no bar", 0.5, false, 619.5, ShellInput::pointer, "successTone", false, none},
        {"remote input needs 620 x 1.2", 0.5, false, 700, ShellInput::remote, "successTone", false, none},
        {"remote input at 744 is wide", 0.5, false, 744, ShellInput::remote, "successTone", true, 0.5},
    };
    for (const Case& c : cases) {
        const GroupHeaderLook look = GroupHeaderLook::of(c.used, c.ended, c.width, c.input);
        EXPECT_EQ(look.tone.toStdString(), c.tone) << c.name;
        EXPECT_EQ(look.wide, c.wide) << c.name;
        // Has to stop the test on a mismatch, because the value is dereferenced below whenever a
        // fill is expected.
        ASSERT_EQ(look.fill.has_value(), c.fill.has_value()) << c.name;
        if (c.fill) {
            // Compared with a tolerance because a remainder such as 1 - 0.9 is not exactly 0.1 in
            // binary floating point.
            EXPECT_NEAR(*look.fill, *c.fill, 1e-9) << c.name;
        }
        EXPECT_EQ(look.hasBar(), c.fill.has_value()) << c.name;
    }
}

TEST(GroupHeaderRules, ToneColoursAreTheLooksTokens) {
    for (const Brightness b : {Brightness::dark, Brightness::light}) {
        TolmarTokens::active = b;
        struct Case {
            const char* name;
            double used;
            QColor expected;
        };
        // Built inside the brightness loop because the token calls return colours for the
        // brightness active at that moment. A table made once outside would compare the light look
        // with dark colours. The three shares fall one in each tone range: below 0.8, from 0.8 to
        // 0.95, and above.
        const Case cases[] = {{"success", 0.1, TolmarTokens::successTone()},
                              {"warning", 0.85, TolmarTokens::warningTone()},
                              {"bad", 0.99, TolmarTokens::pingBad()}};
        for (const Case& c : cases)
            EXPECT_EQ(GroupHeaderLook::of(c.used, false, 800, ShellInput::pointer).toneColor, c.expected)
                << c.name << (b == Brightness::dark ? " dark" : " light");
    }
    // The brightness is global, so leaving the loop's last value, light, would carry over into
    // later tests.
    TolmarTokens::active = Brightness::dark;
}

TEST(GroupHeaderRules, ScaleAndSidesByInput) {
    struct Case {
        const char* name;
        ShellInput input;
        double s, side, extent, indent, endGap;
    };
    // The pinned measures are not the pointer's multiplied by the scale: 34 * 1.2 would be 40.8,
    // while remote has 48. Touch keeps the pointer's scale, side and indent, and differs in the
    // extent and the end gap.
    const Case cases[] = {{"pointer", ShellInput::pointer, 1.0, 10, 34, 34, 9},
                          {"touch", ShellInput::touch, 1.0, 10, 40, 34, 15},
                          {"remote", ShellInput::remote, 1.2, 16, 48, 44, 15}};
    for (const Case& c : cases) {
        // Width 0 and no usage are enough here, since the expected scale and side vary with the
        // input alone.
        const GroupHeaderLook look = GroupHeaderLook::of(none, false, 0, c.input);
        EXPECT_DOUBLE_EQ(look.s, c.s) << c.name;
        EXPECT_DOUBLE_EQ(look.side, c.side) << c.name;
        EXPECT_DOUBLE_EQ(pinnedHeaderExtent(c.input), c.extent) << c.name;
        EXPECT_DOUBLE_EQ(pinnedHeaderIndent(c.input), c.indent) << c.name;
        EXPECT_DOUBLE_EQ(pinnedHeaderEndGap(c.input), c.endGap) << c.name;
    }
}

TEST(GroupHeaderRules, ChevronsPointToTheEndEdgeWhenCollapsed) {
    struct Case {
        const char* name;
        double turn;
        double expected;  // degrees clockwise; the mark points down at 0
    };
    // From pointing down, a turn against the clock leads to the right and one with the clock to
    // the left, so the sign follows the reading direction. The pinned chevron takes no direction,
    // as up and down look the same in both.
    const Case cases[] = {
        {"group expanded, left to right: down", groupChevronTurn(false, false), 0},
        {"group expanded, right to left: down", groupChevronTurn(false, true), 0},
        {"group collapsed, left to right: a quarter against the clock, right", groupChevronTurn(true, false),
         -90},
        {"group collapsed, right to left: a quarter with the clock, left", groupChevronTurn(true, true), 90},
        {"pinned expanded: up", pinnedChevronTurn(false), 180},
        {"pinned collapsed: down", pinnedChevronTurn(true), 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.turn, c.expected) << c.name;
}

}  // namespace
}  // namespace harlix
