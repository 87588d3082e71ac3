#include "core/desktop/root_look.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "data/api/api_exception.h"

namespace harlix {
namespace {

TEST(RootLook, OnlyTheLightSettingGivesTheLightLook) {
    struct Case {
        const char* name;
        ThemeMode mode;
        bool dark;
    };
    const Case cases[] = {{"light", ThemeMode::light, false}, {"dark", ThemeMode::dark, true}};
    for (const Case& c : cases) {
        const RootLook look = rootLookFor(c.mode, AppAccent::rose, DarkPalette::seller, true);
        EXPECT_EQ(look.dark, c.dark) << c.name;
        // The rest is the settings' as they are: the tokens keep the palette in light too.
        EXPECT_EQ(look.accent, AppAccent::rose) << c.name;
        EXPECT_EQ(look.palette, DarkPalette::seller) << c.name;
        EXPECT_TRUE(look.simpleTheme) << c.name;
    }
}

TEST(RootLook, PersianServerErrorsFollowTheCanonicalLanguage) {
    struct Case {
        const char* name;
        QLocale locale;
        bool persian;
    };
    const Case cases[] = {
        {"fa", QLocale(QStringLiteral("fa")), true},
        {"fa_IR", QLocale(QStringLiteral("fa_IR")), true},
        {"Dari, Persian of Afghanistan", QLocale(QStringLiteral("fa_AF")), true},
        {"Persian by its three-letter code", QLocale(QStringLiteral("fas")), true},
        {"en", QLocale(QStringLiteral("en")), false},
        {"Pashto, also of Afghanistan", QLocale(QStringLiteral("ps_AF")), false},
        {"Arabic, also right to left", QLocale(QStringLiteral("ar")), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(apiErrorsInPersianFor(c.locale), c.persian) << c.name;
        applyApiErrorLanguage(c.locale);
        EXPECT_EQ(apiFallbackText() == QStringLiteral("خطای سرور"), c.persian) << c.name;
    }
    applyApiErrorLanguage(QLocale(QLocale::English));
}

TEST(RootLook, TextScaleIsTheScreensDpiOver96HeldWithin1And1_2) {
    struct Case {
        const char* name;
        double dpi;
        double scale;
    };
    const Case cases[] = {
        {"100 %", 96, 1.0},
        {"110 %", 105.6, 1.1},
        {"120 %", 115.2, 1.2},
        {"150 % renders at 120 %", 144, 1.2},
        {"90 % renders at 100 %", 86.4, 1.0},
        {"no answer", 0, 1.0},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 1.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(textScaleFor(c.dpi), c.scale, 1e-9) << c.name;
}

}  // namespace
}  // namespace harlix
