// The theme's role table, text theme and the page transition's curves.
#include <gtest/gtest.h>

#include <string>

#include "design/motion.h"
#include "design/theme_transitions.h"
#include "design/tolmar_theme.h"

namespace harlix {
namespace {

// Builds themes through buildTolmarTheme for chosen combinations of brightness, accent and dark
// palette and compares their colours and text styles with fixed tables. The later tests do the
// same for the page transition's fade, scale and easing curves and for Motion::d. Each test walks
// a table of named cases and streams the name into its assertions, so a failure says which row
// broke. Colours are compared as eight uppercase hex digits with alpha first, because hex() asks
// Qt for the ARGB name and cuts off the leading '#'. No test here writes shared state, so they can
// run in any order.
std::string hex(const QColor& c) { return c.name(QColor::HexArgb).toUpper().mid(1).toStdString(); }

// The accent is violet in each row, so a difference between two rows can come only from brightness
// or palette. The last two rows expect identical colours, which is how the table shows that a
// light theme pays no attention to the dark palette.
TEST(TolmarTheme, RolesByBrightnessAndPalette) {
    struct Case {
        const char* name;
        Brightness brightness;
        DarkPalette palette;
        const char* primaryText;
        const char* secondaryText;
        const char* faintText;
        const char* outline;
        const char* fieldFill;
        const char* error;
    };
    // White at 0.14 is alpha 36 (0x24), white at 0.05 alpha 13 (0x0D), black at 0.09 alpha
    // 23 (0x17), black at 0.035 alpha 9.
    const Case cases[] = {
        {"dark classic", Brightness::dark, DarkPalette::classic, "FFEDEAF7", "FFA99FC6", "FF8A82AD",
         "24FFFFFF", "0DFFFFFF", "FFEF4444"},
        {"dark blue", Brightness::dark, DarkPalette::blue, "FFF5F7FA", "FF8FA1B3", "FF7D8FA1", "FF34424F",
         "FF283543", "FFEF4444"},
        {"dark seller", Brightness::dark, DarkPalette::seller, "FFEFEDF7", "FFC4C0D4", "FF8F8BA3", "FF2F2C3D",
         "FF23212E", "FFFF7D7D"},
        {"light classic", Brightness::light, DarkPalette::classic, "FF1B1233", "FF574B73", "FF675A88",
         "17000000", "09000000", "FFEF4444"},
        {"light ignores seller", Brightness::light, DarkPalette::seller, "FF1B1233", "FF574B73", "FF675A88",
         "17000000", "09000000", "FFEF4444"},
    };
    for (const Case& c : cases) {
        const TolmarTheme t = buildTolmarTheme(c.brightness, AppAccent::violet, c.palette);
        EXPECT_EQ(hex(t.primaryText), c.primaryText) << c.name;
        EXPECT_EQ(hex(t.secondaryText), c.secondaryText) << c.name;
        EXPECT_EQ(hex(t.faintText), c.faintText) << c.name;
        EXPECT_EQ(hex(t.outline), c.outline) << c.name;
        EXPECT_EQ(hex(t.fieldFill), c.fieldFill) << c.name;
        EXPECT_EQ(hex(t.error), c.error) << c.name;
        // Only the alpha of these two roles is fixed. Their red, green and blue are left open,
        // since a fully transparent colour paints nothing.
        EXPECT_EQ(t.surface.alpha(), 0) << c.name;
        EXPECT_EQ(t.pageBackground.alpha(), 0) << c.name;
        EXPECT_EQ(t.dark, c.brightness == Brightness::dark) << c.name;
    }
}

// The seller palette replaces the pair only for violet in the dark. Dark rose with seller still
// expects FFEC4899 and FFF9A8D4, and light violet with seller still expects FF7C3AED and FFA78BFA.
TEST(TolmarTheme, PrimaryAndSecondaryComeFromTheAccentPair) {
    struct Case {
        const char* name;
        Brightness brightness;
        AppAccent accent;
        DarkPalette palette;
        const char* primary;
        const char* secondary;
    };
    const Case cases[] = {
        // The light theme keeps the base pair, not the darker light-mode accent token.
        {"light blue", Brightness::light, AppAccent::blue, DarkPalette::classic, "FF3B82F6", "FF93C5FD"},
        {"light violet with seller", Brightness::light, AppAccent::violet, DarkPalette::seller, "FF7C3AED",
         "FFA78BFA"},
        {"dark violet with seller", Brightness::dark, AppAccent::violet, DarkPalette::seller, "FF8B6CF6",
         "FF9D83FF"},
        {"dark rose with seller", Brightness::dark, AppAccent::rose, DarkPalette::seller, "FFEC4899",
         "FFF9A8D4"},
    };
    for (const Case& c : cases) {
        const TolmarTheme t = buildTolmarTheme(c.brightness, c.accent, c.palette);
        EXPECT_EQ(hex(t.primary), c.primary) << c.name;
        EXPECT_EQ(hex(t.secondary), c.secondary) << c.name;
        // The switch track and the focused border have no column of their own: both must equal the
        // row's secondary colour.
        EXPECT_EQ(hex(t.switchTrackOn), c.secondary) << c.name;
        EXPECT_EQ(hex(t.focusedBorder), c.secondary) << c.name;
    }
    // Comparing whole themes covers whatever fields the theme's operator== looks at, so a palette
    // that leaked into a light theme could be caught outside the few roles listed above.
    EXPECT_EQ(buildTolmarTheme(Brightness::light, AppAccent::cyan, DarkPalette::seller),
              buildTolmarTheme(Brightness::light, AppAccent::cyan, DarkPalette::classic));
}

TEST(TolmarTheme, TextThemeInVazirmatnWithTheFlagsFallback) {
    // The palette is left out here, so the function's default argument is used.
    const TolmarTheme t = buildTolmarTheme(Brightness::dark, AppAccent::violet);
    EXPECT_EQ(t.fontFamily, "Vazirmatn");
    EXPECT_EQ(t.fontFallbacks, QStringList{"TwemojiFlags"});
    struct Row {
        const char* role;
        TolmarTextStyle style;
        qreal size;
        int weight;
        qreal spacing;
        bool secondary;
    };
    // Only bodySmall and labelMedium set the last column, so those two take secondaryText and the
    // other nine primaryText.
    const Row rows[] = {
        {"displayLarge", t.displayLarge, 34, 700, -0.5, false},
        {"displayMedium", t.displayMedium, 28, 700, -0.4, false},
        {"headlineMedium", t.headlineMedium, 22, 700, 0, false},
        {"headlineSmall", t.headlineSmall, 19, 700, 0, false},
        {"titleLarge", t.titleLarge, 17, 600, 0, false},
        {"titleMedium", t.titleMedium, 15, 600, 0, false},
        {"bodyLarge", t.bodyLarge, 15, 400, 0, false},
        {"bodyMedium", t.bodyMedium, 14, 400, 0, false},
        {"bodySmall", t.bodySmall, 12, 400, 0, true},
        {"labelLarge", t.labelLarge, 15, 600, 0, false},
        {"labelMedium", t.labelMedium, 12, 500, 0, true},
    };
    for (const Row& r : rows) {
        // These compare floating-point values exactly, without a tolerance. The theme has to hold
        // the very number written here, such as 1.3 or -0.4, and not one that a calculation merely
        // brings close.
        EXPECT_EQ(r.style.size, r.size) << r.role;
        EXPECT_EQ(r.style.weight, r.weight) << r.role;
        EXPECT_EQ(r.style.letterSpacing, r.spacing) << r.role;
        EXPECT_EQ(r.style.lineHeight, 1.3) << r.role;
        EXPECT_EQ(r.style.color, r.secondary ? t.secondaryText : t.primaryText) << r.role;
    }
}

TEST(PageTransition, FadesThroughTheBackdrop) {
    struct Case {
        const char* name;
        qreal t;
        // Both bounds are strict. At the start, -0.001 and 0.001 let an exact 0 through, while at
        // 0.3 the limits 0.9 and 1.0 demand a backdrop that is nearly but not completely there.
        qreal backdropAbove, backdropBelow;
        qreal content, scale;
    };
    const Case cases[] = {
        {"start", 0.0, -0.001, 0.001, 0.0, 0.97},
        {"a fifth in: backdrop partly there, page unseen", 0.2, 0.5, 1.0, 0.0, 0.97},
        {"page about to appear", 0.3, 0.9, 1.0, 0.0, 0.97},
        {"end", 1.0, 0.999, 1.001, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_GT(_FadeThrough::backdrop(c.t), c.backdropAbove) << c.name;
        EXPECT_LT(_FadeThrough::backdrop(c.t), c.backdropBelow) << c.name;
        EXPECT_NEAR(_FadeThrough::content(c.t), c.content, 1e-9) << c.name;
        EXPECT_NEAR(_FadeThrough::scale(c.t), c.scale, 1e-9) << c.name;
    }
    // Halfway through the backdrop's interval the ease-out is well past half.
    EXPECT_GT(_FadeThrough::backdrop(0.2), 0.75);
    // count() drops the unit and gives bare ticks, so 280 and 500 match only while
    // transitionDuration keeps its present unit.
    EXPECT_EQ(TolmarPageTransitionsBuilder(false).transitionDuration().count(), 280);
    EXPECT_EQ(TolmarPageTransitionsBuilder(true).transitionDuration().count(), 500);
}

TEST(PageTransition, EasingsAreTheStandardCubicBeziers) {
    struct Case {
        const char* name;
        QEasingCurve curve;
        qreal at25;  // the curve at 0.25, from the Bézier's control points
    };
    // The tolerance of 0.005 is tight enough to tell these curves from plain cubic polynomials. At
    // 0.25 those give 1 - 0.75^3 = 0.578 for ease-out, 0.25^3 = 0.016 for ease-in and 4 * 0.25^3 =
    // 0.0625 for ease-in-out, each more than 0.02 away from the value expected here.
    const Case cases[] = {
        {"ease-out", cubicEaseOut(), 0.6003},
        {"ease-in", cubicEaseIn(), 0.0387},
        {"ease-in-out", cubicEaseInOut(), 0.0872},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.curve.valueForProgress(0.25), c.at25, 0.005) << c.name;
        EXPECT_NEAR(c.curve.valueForProgress(1.0), 1.0, 1e-6) << c.name;
    }
}

TEST(Motion, DurationsVanishWhenThePlatformAsksForNoAnimations) {
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        std::optional<MotionMedia> media;
        milliseconds in, out;
    };
    // A missing MotionMedia counts as animations allowed, so 260 ms comes back unchanged just as
    // 180 ms does with the flag false. With the flag true the result is zero however long the
    // input is.
    const Case cases[] = {
        {"disabled", MotionMedia{true}, milliseconds(280), milliseconds(0)},
        {"disabled, long", MotionMedia{true}, milliseconds(100000), milliseconds(0)},
        {"enabled", MotionMedia{false}, milliseconds(180), milliseconds(180)},
        {"no media information", std::nullopt, milliseconds(260), milliseconds(260)},
    };
    for (const Case& c : cases) EXPECT_EQ(Motion::d(c.media, c.in), c.out) << c.name;
}

}  // namespace
}  // namespace harlix
