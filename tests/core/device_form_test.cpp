#include "core/device_form.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <vector>

namespace harlix {
namespace {

struct ModeCase {
    const char* name;
    QSizeF size;
    bool tv;
    LayoutMode expected;
};

TEST(DeviceForm, ModeForAWindowSize) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ModeCase cases[] = {
        {"1100x700 landscape", QSizeF(1100, 700), false, LayoutMode::landscape},
        {"840x800: exactly 840 and exactly 1.05x", QSizeF(840, 800), false, LayoutMode::landscape},
        {"360x750 portrait", QSizeF(360, 750), false, LayoutMode::portrait},
        {"900x860: wide enough, not 1.05x", QSizeF(900, 860), false, LayoutMode::portrait},
        {"839x100: one short of 840", QSizeF(839, 100), false, LayoutMode::portrait},
        {"a width that is not a number", QSizeF(nan, 700), false, LayoutMode::portrait},
        {"a height that is not a number", QSizeF(1100, nan), false, LayoutMode::portrait},
        {"tv wins over any size", QSizeF(360, 750), true, LayoutMode::tv},
    };
    for (const ModeCase& c : cases) EXPECT_EQ(DeviceForm::modeFor(c.size, c.tv), c.expected) << c.name;
}

TEST(DeviceForm, WithoutTheFlagADesktopIsNoTv) {
    qunsetenv("HARLIX_TV");
    EXPECT_FALSE(DeviceForm::isTv());
    EXPECT_EQ(DeviceForm::modeFor(QSizeF(1100, 700)), LayoutMode::landscape);
}

struct FlagCase {
    const char* name;
    QByteArray value;
    bool tv;
};

TEST(DeviceForm, OnlyOneAsksForATv) {
    const FlagCase cases[] = {
        {"unset", QByteArray(), false},
        {"1", "1", true},
        {"0", "0", false},
        {"empty", "", false},
        {"true", "true", false},
        {"leading blank", " 1", false},
        {"11", "11", false},
        {"1 and a newline", "1\n", false},
    };
    for (const FlagCase& c : cases) EXPECT_EQ(DeviceForm::tvFlagFrom(c.value), c.tv) << c.name;
}

// In a fresh process, so that this read of the flag is its first.
TEST(DeviceFormDeathTest, TheEnvironmentIsReadOnceAtTheFirstRead) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qputenv("HARLIX_TV", "1");
            const bool first = DeviceForm::isTv();
            qunsetenv("HARLIX_TV");
            const bool later = DeviceForm::isTv();
            const bool tvLayout = DeviceForm::modeFor(QSizeF(1100, 700)) == LayoutMode::tv;
            const bool anyTurn = DeviceForm::allowedOrientations({}).empty();
            std::exit(first && later && tvLayout && anyTurn ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

struct OrientationCase {
    const char* name;
    std::vector<ScreenFacts> screens;
    bool tv;
    std::vector<ScreenOrientation> expected;
};

TEST(DeviceForm, AllowedOrientationsFromTheFirstDisplay) {
    const std::vector<ScreenOrientation> portrait = {ScreenOrientation::portraitUp,
                                                     ScreenOrientation::portraitDown};
    const std::vector<ScreenOrientation> any;
    const OrientationCase cases[] = {
        {"no display: portrait", {}, false, portrait},
        {"shortest logical side 599: portrait", {{QSizeF(1198, 2000), 2.0}}, false, portrait},
        {"shortest logical side 600: any", {{QSizeF(2000, 1200), 2.0}}, false, any},
        {"600 at ratio 1: any", {{QSizeF(600, 900), 1.0}}, false, any},
        {"only the first display counts",
         {{QSizeF(599, 900), 1.0}, {QSizeF(1920, 1080), 1.0}},
         false,
         portrait},
        {"a TV allows any", {}, true, any},
    };
    for (const OrientationCase& c : cases)
        EXPECT_EQ(DeviceForm::allowedOrientations(c.screens, c.tv), c.expected) << c.name;
}

TEST(DeviceForm, TextForms) {
    EXPECT_EQ(layoutModeText(LayoutMode::portrait), "LayoutMode.portrait");
    EXPECT_EQ(layoutModeText(LayoutMode::tv), "LayoutMode.tv");
    EXPECT_EQ(layoutModeName(LayoutMode::landscape), "landscape");
    EXPECT_EQ(screenOrientationName(ScreenOrientation::portraitDown), "portraitDown");
}

}  // namespace
}  // namespace harlix
