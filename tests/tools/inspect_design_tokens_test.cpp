// harlix-inspect design tokens and design theme: the tables of the looks as JSON, for the
// looks the edge cases name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

// Runs one design command and checks its exit code here, so callers pass only the code they
// expect. The check is EXPECT because a fatal gtest assertion cannot be used in a function that
// returns a value.
Json inspect(const std::vector<std::string>& args, int expectCode = 0) {
    std::vector<std::string> line = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "design"};
    line.insert(line.end(), args.begin(), args.end());
    const test::RunResult r = test::runProgram(line);
    EXPECT_EQ(r.code, expectCode) << r.errors;
    // A run that failed gives a null value, and its output is not parsed. Callers that expect a
    // table must be ready for null.
    if (r.code != 0) return nullptr;
    return Json::parse(r.output);
}

TEST(InspectDesignTokens, LooksOfTheEdgeCases) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Holds just the keys a case is about; other keys in the output are not compared.
        std::vector<std::pair<const char*, Json>> expected;
    };
    // The words after tokens are brightness, accent and palette, then simple as an optional
    // fourth. The first two cases show which word wins: with light, seller and simple the
    // background stays FFECEAF3, while blue with simple still gives the blue background FF151E27
    // and flatDark true.
    const Case cases[] = {
        {"light ignores the seller palette and the simple theme",
         {"tokens", "light", "violet", "seller", "simple"},
         {{"background", "FFECEAF3"},
          {"glassFill", "B3FFFFFF"},
          {"specularTop", 0.55},
          {"flatDark", false},
          {"auroraTop", "FFECEAF3"},
          {"cardBase", "FFF9F9FB"}}},
        {"blue wins over the simple theme",
         {"tokens", "dark", "violet", "blue", "simple"},
         {{"background", "FF151E27"},
          {"hairline", "FF2B3846"},
          {"flatDark", true},
          {"glassFill", "FF1D2733"}}},
        {"classic simple dark",
         {"tokens", "dark", "violet", "classic", "simple"},
         {{"background", "FF0A0A0C"},
          {"hairline", "14FFFFFF"},
          {"glassFill", "17FFFFFF"},
          {"flatDark", false}}},
        {"seller with amber",
         {"tokens", "dark", "amber", "seller"},
         {{"accent", "FFF59E0B"}, {"accent2", "FFFBBF24"}, {"onAccent", "FF1B1233"}, {"specularTop", 0}}},
        {"seller violet ink",
         {"tokens", "dark", "violet", "seller"},
         {{"accentInk", "FF9D83FF"}, {"onAccent", "FF14101F"}, {"elevated", "FF23212E"}}},
        {"light blue accent",
         {"tokens", "light", "blue", "classic"},
         {{"accent", "FF2563EB"}, {"accentInk", "FF1D4ED8"}}},
        {"classic dark aurora and card",
         {"tokens", "dark", "violet", "classic"},
         {{"auroraTop", "FF32205E"}, {"auroraBottom", "FF18132B"}, {"cardBase", "FF342F4C"}}},
    };
    for (const Case& c : cases) {
        const Json out = inspect(c.args);
        // Must be fatal: value() below throws when called on something that is not an object, such
        // as the null of a failed run.
        ASSERT_TRUE(out.is_object()) << c.name;
        // A missing key reads as null and fails under the case's name. Numbers compare by value,
        // so the expected 0 for specularTop also matches 0.0.
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(out.value(key, Json()), value) << c.name << ": " << key;
    }
}

TEST(InspectDesignTokens, EveryTokenAndTheSwatchesAreThere) {
    const Json out = inspect({"tokens", "dark", "rose", "seller"});
    const char* keys[] = {"accent",        "accent2",   "selectedFill", "accentInk", "onAccent",
                          "background",    "surface",   "surfaceLow",   "elevated",  "textPrimary",
                          "textSecondary", "textFaint", "hairline",     "glassFill", "specularTop",
                          "flatDark",      "goFill",    "successTone",  "pingGood",  "warningTone",
                          "dangerTone",    "pingBad",   "swatchColors", "auroraTop", "auroraBottom",
                          "cardBase"};
    // Looks for presence alone, so a new token passes unnoticed while a removed or renamed one
    // fails.
    for (const char* k : keys) EXPECT_TRUE(out.contains(k)) << k;
    // The look asked for is rose, yet the violet and cyan pairs are expected too: the swatch table
    // is not limited to the chosen accent. A sixth accent would need the count below changed.
    EXPECT_EQ(out["swatchColors"]["violet"], Json::array({"FF8B6CF6", "FF9D83FF"}));
    EXPECT_EQ(out["swatchColors"]["cyan"], Json::array({"FF06B6D4", "FF67E8F9"}));
    EXPECT_EQ(out["swatchColors"].size(), 5u);
}

TEST(InspectDesignTokens, ThemeRoles) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* primary;
        const char* error;
        const char* outline;
    };
    // For light blue, primary is FF3B82F6, although the token case for light blue with the classic
    // palette expects the accent FF2563EB. The theme's primary is therefore not simply the accent
    // token.
    const Case cases[] = {
        {"light blue keeps the base pair",
         {"theme", "light", "blue", "seller"},
         "FF3B82F6",
         "FFEF4444",
         "17000000"},
        {"dark seller", {"theme", "dark", "violet", "seller"}, "FF8B6CF6", "FFFF7D7D", "FF2F2C3D"},
        {"dark blue", {"theme", "dark", "amber", "blue"}, "FFF59E0B", "FFEF4444", "FF34424F"},
    };
    for (const Case& c : cases) {
        const Json out = inspect(c.args);
        EXPECT_EQ(out.value("primary", ""), c.primary) << c.name;
        EXPECT_EQ(out.value("error", ""), c.error) << c.name;
        EXPECT_EQ(out.value("outline", ""), c.outline) << c.name;
        EXPECT_EQ(out.value("surface", ""), "00000000") << c.name;
        EXPECT_EQ(out.size(), 9u) << c.name;
    }
}

TEST(InspectDesignTokens, UnknownNamesAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // Each case has one wrong word among valid ones, so the refusal can be put down to that word.
    const Case cases[] = {
        {"accent", {"tokens", "dark", "green", "classic"}},
        {"palette", {"tokens", "dark", "violet", "red"}},
        {"brightness", {"theme", "dim", "violet", "classic"}},
        {"fourth word", {"tokens", "dark", "violet", "classic", "plain"}},
    };
    for (const Case& c : cases) inspect(c.args, 2);
}

}  // namespace
}  // namespace harlix
