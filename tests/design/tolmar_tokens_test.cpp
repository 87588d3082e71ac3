// The design tokens over every look: the four statics in, each token's colour out.
#include <gtest/gtest.h>

#include <string>

#include "design/tolmar_tokens.h"

namespace harlix {
namespace {

// Sets the static members of TolmarTokens to one look after another and checks the colour each
// token function then returns. forEveryLook produces the combinations, a TokensAt object writes
// one of them into the statics for the length of a scope, and columnOf or a local rule picks the
// expected table column. The statics are shared by the whole process, so each look has to be
// undone before the next test reads them. Colours are compared as uppercase hex with alpha first
// and no '#'.
std::string hex(const QColor& c) { return c.name(QColor::HexArgb).toUpper().mid(1).toStdString(); }

// forEveryLook fills this by position, so the order of the fields has to match the order in its
// braces.
struct Look {
    Brightness brightness;
    AppAccent accent;
    DarkPalette palette;
    bool simple;
};

// Writes the statics for one look and puts the defaults back afterwards.
class TokensAt {
public:
    // The object needs a name at the point of use. An unnamed temporary would be destroyed at the
    // end of its own statement, and the tokens would then be read with the defaults back in place.
    explicit TokensAt(const Look& l) {
        TolmarTokens::active = l.brightness;
        TolmarTokens::activeAccent = l.accent;
        TolmarTokens::darkPalette = l.palette;
        TolmarTokens::simpleTheme = l.simple;
    }
    // Restores fixed values, not the ones found on entry, so two of these must not be nested: the
    // inner one would leave the outer scope on the defaults. The values have to stay equal to
    // those StartAtTheDarkVioletClassicLook expects.
    ~TokensAt() {
        TolmarTokens::active = Brightness::dark;
        TolmarTokens::activeAccent = AppAccent::violet;
        TolmarTokens::darkPalette = DarkPalette::classic;
        TolmarTokens::simpleTheme = false;
    }
};

// Used only in streamed failure messages, which googletest evaluates when an assertion fails, so
// passing looks do not pay for building the string.
std::string lookName(const Look& l) {
    return std::string(l.brightness == Brightness::dark ? "dark" : "light") + " " +
           memberName(l.accent).toStdString() + " " + memberName(l.palette).toStdString() +
           (l.simple ? " simple" : "");
}

// The columns of the surface and text table, in their order of precedence.
enum Column { seller, blueDark, simpleDark, darkClassic, light };

// The order of the tests is the rule itself. Brightness comes first, so a light look with the
// seller palette lands in light, and the simple flag counts only once seller and blue are ruled
// out: dark, blue and simple gives blueDark.
Column columnOf(const Look& l) {
    if (l.brightness == Brightness::light) return light;
    if (l.palette == DarkPalette::seller) return seller;
    if (l.palette == DarkPalette::blue) return blueDark;
    return l.simple ? simpleDark : darkClassic;
}

struct SurfaceRow {
    const char* token;
    // A function pointer rather than a colour, because the token must be read after TokensAt has
    // written the statics. A colour stored here would be fixed when the table is built.
    QColor (*read)();
    const char* values[5];  // seller, blue dark, simple dark, dark, light
};

// The values are indexed by Column, so reordering the enum means reordering each row. surface and
// elevated share a colour in the last three columns and differ only under seller and blue.
const SurfaceRow kSurfaceRows[] = {
    {"background", TolmarTokens::background, {"FF111018", "FF151E27", "FF0A0A0C", "FF201A3A", "FFECEAF3"}},
    {"surface", TolmarTokens::surface, {"FF1B1925", "FF1D2733", "FF17171A", "FF2A2248", "FFFFFFFF"}},
    {"surfaceLow", TolmarTokens::surfaceLow, {"FF16151E", "FF18222C", "FF111113", "FF251E44", "FFE3E0EC"}},
    {"elevated", TolmarTokens::elevated, {"FF23212E", "FF283543", "FF17171A", "FF2A2248", "FFFFFFFF"}},
    {"textPrimary", TolmarTokens::textPrimary, {"FFEFEDF7", "FFF5F7FA", "FFF2F2F4", "FFEDEAF7", "FF1B1233"}},
    {"textSecondary",
     TolmarTokens::textSecondary,
     {"FFC4C0D4", "FF8FA1B3", "FFA6A6AD", "FFA99FC6", "FF574B73"}},
    {"textFaint", TolmarTokens::textFaint, {"FF8F8BA3", "FF7D8FA1", "FF8E8E98", "FF8A82AD", "FF675A88"}},
    // White at 0.08 is alpha 20 (0x14), black at 0.09 alpha 23 (0x17), white at 0.09 alpha 0x17,
    // white at 0.70 alpha 0xB3.
    {"hairline", TolmarTokens::hairline, {"FF272433", "FF2B3846", "14FFFFFF", "14FFFFFF", "17000000"}},
    {"glassFill", TolmarTokens::glassFill, {"FF1B1925", "FF1D2733", "17FFFFFF", "17FFFFFF", "B3FFFFFF"}},
};

struct StatusRow {
    const char* token;
    QColor (*read)();
    const char* values[3];  // seller dark, other dark, light
};

// The first three tokens are the same green within each dark column and separate only in the light
// one, so a mix-up between them shows only in light looks.
const StatusRow kStatusRows[] = {
    {"goFill", TolmarTokens::goFill, {"FF62D198", "FF2BE0A8", "FF059669"}},
    {"successTone", TolmarTokens::successTone, {"FF62D198", "FF2BE0A8", "FF047857"}},
    {"pingGood", TolmarTokens::pingGood, {"FF62D198", "FF2BE0A8", "FF065F46"}},
    {"warningTone", TolmarTokens::warningTone, {"FFF0B457", "FFF6C453", "FF92400E"}},
    {"dangerTone", TolmarTokens::dangerTone, {"FFFF7D7D", "FFEF4444", "FFB91C1C"}},
    {"pingBad", TolmarTokens::pingBad, {"FFFF8B8B", "FFF87171", "FFB91C1C"}},
};

template <typename F>
void forEveryLook(F f) {
    // The product of the four lists: with five accents and three palettes that is 2 * 5 * 3 * 2 =
    // 60 looks, each passed to f once.
    for (Brightness b : {Brightness::dark, Brightness::light})
        for (AppAccent a : kAppAccents)
            for (DarkPalette p : kDarkPalettes)
                for (bool simple : {false, true}) f(Look{b, a, p, simple});
}

TEST(TolmarTokens, SurfaceAndTextTokensFollowTheOrderOfPrecedenceInEveryLook) {
    forEveryLook([](const Look& l) {
        TokensAt at(l);
        const Column col = columnOf(l);
        for (const SurfaceRow& row : kSurfaceRows)
            EXPECT_EQ(hex(row.read()), row.values[col]) << row.token << " in " << lookName(l);
        // Indexed by Column as well. Blue dark keeps 0.06 although the next check counts it as
        // flat; only seller drops to 0.
        const double specular[] = {0, 0.06, 0.06, 0.06, 0.55};
        EXPECT_DOUBLE_EQ(TolmarTokens::specularTop(), specular[col]) << lookName(l);
        EXPECT_EQ(TolmarTokens::flatDark(), col == seller || col == blueDark) << lookName(l);
    });
}

TEST(TolmarTokens, StatusTokensChangeOnlyForTheSellerPaletteAndLightMode) {
    forEveryLook([](const Look& l) {
        TokensAt at(l);
        // Blue and classic share the middle column, and the simple flag plays no part.
        const int col = l.brightness == Brightness::light ? 2 : l.palette == DarkPalette::seller ? 0 : 1;
        for (const StatusRow& row : kStatusRows)
            EXPECT_EQ(hex(row.read()), row.values[col]) << row.token << " in " << lookName(l);
    });
}

TEST(TolmarTokens, AccentTokensInEveryLook) {
    struct Pair {
        const char* main;
        const char* lighter;
    };
    // This table and the two below are indexed by the accent's numeric value, so they rely on the
    // enum running violet, blue, rose, amber, cyan.
    const Pair base[] = {{"FF7C3AED", "FFA78BFA"},
                         {"FF3B82F6", "FF93C5FD"},
                         {"FFEC4899", "FFF9A8D4"},
                         {"FFF59E0B", "FFFBBF24"},
                         {"FF06B6D4", "FF67E8F9"}};
    // In light mode only blue and rose get a darker accent than their base pair. The ink table
    // below also darkens amber and cyan, and violet stays the same in both.
    const char* lightAccent[] = {"FF7C3AED", "FF2563EB", "FFDB2777", "FFF59E0B", "FF06B6D4"};
    const char* lightInk[] = {"FF7C3AED", "FF1D4ED8", "FFBE185D", "FF92400E", "FF155E75"};
    forEveryLook([&](const Look& l) {
        TokensAt at(l);
        const auto i = static_cast<std::size_t>(l.accent);
        const bool dark = l.brightness == Brightness::dark;
        // All three conditions are needed: a light look, another palette or another accent goes
        // back to the base pair.
        const bool sellerViolet = dark && l.palette == DarkPalette::seller && l.accent == AppAccent::violet;
        const std::string main = sellerViolet ? "FF8B6CF6" : base[i].main;
        const std::string lighter = sellerViolet ? "FF9D83FF" : base[i].lighter;
        const std::string name = lookName(l);
        // swatchColors is given only the accent, yet its result changes with brightness and
        // palette, so it depends on the statics set above.
        EXPECT_EQ(hex(TolmarTokens::swatchColors(l.accent).first), main) << name;
        EXPECT_EQ(hex(TolmarTokens::swatchColors(l.accent).second), lighter) << name;
        EXPECT_EQ(hex(TolmarTokens::accent()), dark ? main : lightAccent[i]) << name;
        EXPECT_EQ(hex(TolmarTokens::accent2()), lighter) << name;
        EXPECT_EQ(hex(TolmarTokens::accentInk()), dark ? lighter : lightInk[i]) << name;
        // 0.26 of full opacity is alpha 66 (0x42), 0.14 is 36 (0x24).
        EXPECT_EQ(hex(TolmarTokens::selectedFill()),
                  (dark ? "42" : "24") + hex(TolmarTokens::accent()).substr(2))
            << name;
        // Amber and cyan take dark text and the other accents white. Seller violet is tested
        // before this flag and has a dark ink of its own.
        const bool darkInk = l.accent == AppAccent::amber || l.accent == AppAccent::cyan;
        EXPECT_EQ(hex(TolmarTokens::onAccent()), sellerViolet ? "FF14101F"
                                                 : darkInk    ? "FF1B1233"
                                                              : "FFFFFFFF")
            << name;
    });
}

TEST(TolmarTokens, AccentTablesOfTheThemeAndThePicker) {
    struct Case {
        const char* name;
        AppAccent accent;
        DarkPalette palette;
        const char* main;
    };
    const Case cases[] = {
        {"seller violet", AppAccent::violet, DarkPalette::seller, "FF8B6CF6"},
        {"seller amber keeps the base pair", AppAccent::amber, DarkPalette::seller, "FFF59E0B"},
        {"blue violet", AppAccent::violet, DarkPalette::blue, "FF7C3AED"},
        {"classic cyan", AppAccent::cyan, DarkPalette::classic, "FF06B6D4"},
    };
    // The palette is an argument here, so no TokensAt is needed and the statics are left alone.
    for (const Case& c : cases)
        EXPECT_EQ(hex(TolmarTokens::accentColorsFor(c.accent, c.palette).first), c.main) << c.name;
    // An accent outside the table takes violet's pair.
    EXPECT_EQ(hex(TolmarTokens::accentColors(static_cast<AppAccent>(17)).first), "FF7C3AED");
}

// Besides the initial values this checks the clean-up: googletest runs a suite in definition order
// by default, so the tests above have already changed the statics and must have put them back.
TEST(TolmarTokens, StartAtTheDarkVioletClassicLook) {
    EXPECT_EQ(TolmarTokens::active, Brightness::dark);
    EXPECT_EQ(TolmarTokens::activeAccent, AppAccent::violet);
    EXPECT_EQ(TolmarTokens::darkPalette, DarkPalette::classic);
    EXPECT_FALSE(TolmarTokens::simpleTheme);
    EXPECT_EQ(hex(TolmarTokens::background()), "FF201A3A");
}

TEST(TolmarTokens, CompositingAndAlpha) {
    struct Case {
        const char* name;
        QColor top;
        QColor bottom;
        const char* expected;
    };
    // In the first row 0.09 becomes alpha 23, or 23/255 = 0.090. Red goes from 32 to 32 + 223 *
    // 0.090 = 52 (0x34), green from 26 to 47 (0x2F) and blue from 58 to 76 (0x4C). The last row's
    // top is transparent black, which must not darken what lies below.
    const Case cases[] = {
        {"white 0.09 over the dark page", withAlpha(Qt::white, 0.09), QColor::fromRgba(0xFF201A3A),
         "FF342F4C"},
        {"opaque top hides the bottom", QColor::fromRgba(0xFF123456), QColor::fromRgba(0xFFABCDEF),
         "FF123456"},
        {"transparent top leaves the bottom", QColor(0, 0, 0, 0), QColor::fromRgba(0xFFABCDEF), "FFABCDEF"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(compositeOver(c.top, c.bottom)), c.expected) << c.name;
    // Half of 255 is 127.5, which has to round up to 128 (0x80); cutting it off would give 7F.
    EXPECT_EQ(hex(withAlpha(QColor::fromRgba(0xFF7C3AED), 0.5)), "807C3AED");
}

}  // namespace
}  // namespace harlix
