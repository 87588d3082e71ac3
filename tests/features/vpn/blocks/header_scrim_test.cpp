// The header scrim: its mask's stops, and what it paints in a window: the window's own background
// where the header is, fading out below it, nothing at all without progress or height.
#include "features/vpn/blocks/header_scrim.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "design/tolmar_tokens.h"
#include "support/quick_loader.h"

// Tests the header scrim first as numbers, then as pixels. HeaderScrimStops::of turns a cover
// height and a progress into a total height and opacity stops, or into nothing when there is
// nothing to draw. The window tests put a red layer over the gradient background and the scrim on
// top, then compare grabbed pixels to see where the background shows through again. They depend on
// the global theme tokens, which the fixture sets before each scene loads.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_BlocksPlugin)

namespace harlix {
namespace {

using Stop = HeaderScrimStops::Stop;

TEST(HeaderScrimStops, CoverAndFade) {
    // Taken from the function itself, so this table checks only that the eased progress is used as
    // the opacity; the next test checks the curve's shape.
    const double halfway = HeaderScrimStops::easeOut(0.5);
    struct Case {
        const char* name;
        double height, progress;
        std::optional<double> total;  // none: nothing drawn
        std::vector<Stop> stops;
    };
    // The total is the cover plus a fade of 26, so 100 gives 126 and 52 gives 78. Opacity stays at
    // the eased progress down to the cover's end, at 52 / 78 = 2/3 of the total in the third case,
    // and then falls to 0 at the bottom.
    const Case cases[] = {
        {"full cover", 100, 1, 126, {{0, 1}, {100.0 / 126, 1}, {1, 0}}},
        {"past full is full", 100, 3, 126, {{0, 1}, {100.0 / 126, 1}, {1, 0}}},
        {"half the progress, eased", 52, 0.5, 78, {{0, halfway}, {52.0 / 78, halfway}, {1, 0}}},
        {"no progress draws nothing", 100, 0, std::nullopt, {}},
        {"a progress that eases to 0.01 or less draws nothing", 100, 0.005, std::nullopt, {}},
        {"below no progress draws nothing", 100, -1, std::nullopt, {}},
        {"no height draws nothing", 0, 1, std::nullopt, {}},
        {"a negative height draws nothing", -10, 1, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const std::optional<HeaderScrimStops> s = HeaderScrimStops::of(c.height, c.progress);
        ASSERT_EQ(s.has_value(), c.total.has_value()) << c.name;
        // Both sides are empty here, as the assertion above has shown, so there are no stops to
        // compare.
        if (!s) continue;
        EXPECT_DOUBLE_EQ(s->total, *c.total) << c.name;
        ASSERT_EQ(s->stops.size(), c.stops.size()) << c.name;
        for (std::size_t i = 0; i < c.stops.size(); ++i) {
            EXPECT_NEAR(s->stops[i].at, c.stops[i].at, 1e-9) << c.name << " stop " << i;
            EXPECT_NEAR(s->stops[i].alpha, c.stops[i].alpha, 1e-9) << c.name << " stop " << i;
        }
    }
}

TEST(HeaderScrimStops, TheCurveIsEaseOut) {
    // Ease-out (0, 0, 0.58, 1): ahead of linear in the middle, fixed at both ends, never cubic's.
    struct Case {
        const char* name;
        double t, low, high;
    };
    // The ranges are narrow enough to rule out a similar curve: a cubic ease-out would give 1 -
    // 0.5^3 = 0.875 at one half, far above 0.70.
    const Case cases[] = {{"start", 0, 0, 0},
                          {"a quarter", 0.25, 0.36, 0.40},
                          {"half", 0.5, 0.67, 0.70},
                          {"three quarters", 0.75, 0.89, 0.92},
                          {"end", 1, 1, 1}};
    for (const Case& c : cases) {
        const double v = HeaderScrimStops::easeOut(c.t);
        EXPECT_GE(v, c.low - 1e-9) << c.name;
        EXPECT_LE(v, c.high + 1e-9) << c.name;
    }
}

// Sums the differences of the three colour channels, from 0 for equal colours up to 765, and
// ignores alpha.
int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

class ScrimInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The classic dark look: the background is a gradient, so a copy that does not line up
        // with the window shows.
        TolmarTokens::active = Brightness::dark;
        TolmarTokens::darkPalette = DarkPalette::classic;
        TolmarTokens::simpleTheme = false;
    }
};

// Later items paint over earlier ones, so red hides the background everywhere and only the scrim
// can bring it back. With y at 200 and a cover of 100, the full cover runs from 200 to 300 and the
// fade from there to 326.
constexpr char kScene[] = R"(
import QtQuick
import Harlix.Design
import Harlix.Vpn.Blocks
Item {
    property alias cover: scrim.progress
    property alias coverHeight: scrim.coverHeight
    property alias hideAbove: above.visible
    AuroraBackground { anchors.fill: parent; dark: true; simple: false }
    Rectangle { id: above; anchors.fill: parent; color: "#ff0000" }
    HeaderScrim { id: scrim; y: 200; width: parent.width; coverHeight: 100; progress: 1 }
}
)";

TEST_F(ScrimInWindow, ShowsTheWindowsBackgroundWhereItCovers) {
    test::QuickLoader view(QByteArray(kScene), QSize(300, 600));
    ASSERT_TRUE(view.loaded());
    QQuickItem* root = view.root();
    auto* scrim = view.require("headerScrim");
    ASSERT_NE(scrim, nullptr);
    EXPECT_DOUBLE_EQ(scrim->height(), 126.0);

    // The property is an alias of the red layer's visible, so false takes the red away for the
    // reference picture and true puts it back.
    root->setProperty("hideAbove", false);
    const QImage background = view.view()->grabWindow();
    root->setProperty("hideAbove", true);
    const QImage covered = view.view()->grabWindow();
    const auto at = [](const QImage& img, int y) {
        // The grabbed image is in device pixels, so the logical point is scaled by the ratio;
        // otherwise a high-density screen would be sampled in the wrong place.
        return img.pixel(QPoint(150, y) * img.devicePixelRatio());
    };

    struct Case {
        const char* name;
        int y;
        bool background;  // the window's background shows there; else the red above it
    };
    const Case cases[] = {{"above the scrim", 150, false},
                          {"the scrim's top", 205, true},
                          {"low in the cover", 295, true},
                          {"below the fade", 340, false}};
    for (const Case& c : cases) {
        const QRgb want = c.background ? at(background, c.y) : qRgb(255, 0, 0);
        // A small tolerance absorbs rounding when colours are blended and grabbed.
        EXPECT_LE(distance(at(covered, c.y), want), 6) << c.name;
    }
    // The background differs between the window's top and the scrim's place: a copy painted
    // from the scrim's own origin would show the top's colour at the scrim's top.
    EXPECT_GT(distance(at(background, 2), at(background, 205)), 0) << "a gradient to tell places apart";
    // The fade is 26 high and starts at 300, so 313 is its middle, where the colour must differ
    // clearly from both the red and the background.
    const QRgb fade = at(covered, 313);
    EXPECT_GT(distance(fade, qRgb(255, 0, 0)), 40) << "half way down the fade, partly covered";
    EXPECT_GT(distance(fade, at(background, 313)), 40) << "half way down the fade, partly red";

    root->setProperty("cover", 0.0);
    view.waitFrame();
    EXPECT_FALSE(scrim->isVisible());
    EXPECT_DOUBLE_EQ(scrim->height(), 0.0);
    EXPECT_LE(distance(at(view.view()->grabWindow(), 250), qRgb(255, 0, 0)), 6) << "no progress, no cover";

    // Progress goes back to 1 first, so that the missing height alone accounts for the empty
    // result.
    root->setProperty("cover", 1.0);
    root->setProperty("coverHeight", 0.0);
    view.waitFrame();
    EXPECT_LE(distance(at(view.view()->grabWindow(), 250), qRgb(255, 0, 0)), 6) << "no height, no cover";
}

TEST_F(ScrimInWindow, TakesNoPointerEvents) {
    test::QuickLoader view(QByteArray(kScene), QSize(300, 600));
    ASSERT_TRUE(view.loaded());
    auto* scrim = view.require("headerScrim");
    ASSERT_NE(scrim, nullptr);
    // The scrim lies above other content, so accepting buttons would keep clicks from what is
    // under it.
    EXPECT_EQ(scrim->acceptedMouseButtons(), Qt::NoButton);
    EXPECT_FALSE(scrim->isEnabled());
}

}  // namespace
}  // namespace harlix
