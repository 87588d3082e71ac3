// harlix-inspect blocks row: a row's badges for JSON lines in, through the built program.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

// Runs all lines through one process under one set of options, one answer per line in the same
// order. Testing another look or language therefore takes another call.
std::vector<Json> rows(const std::vector<std::string>& options, const std::vector<Json>& lines) {
    std::vector<std::string> args = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "blocks",
                                     "row"};
    args.insert(args.end(), options.begin(), options.end());
    std::string input;
    for (const Json& l : lines) input += l.dump() + "\n";
    const test::RunResult r = test::runProgram(args, input);
    EXPECT_EQ(r.code, 0) << r.errors;
    std::vector<Json> out;
    std::istringstream text(r.output);
    for (std::string line; std::getline(text, line);) out.push_back(Json::parse(line));
    return out;
}

// Unlike the row answers, the whole output is one JSON document, a map from token name to colour,
// so it is parsed in one piece. The words of the look follow the subcommand directly, without an
// option name.
Json tokens(const std::vector<std::string>& look) {
    std::vector<std::string> args = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "design",
                                     "tokens"};
    args.insert(args.end(), look.begin(), look.end());
    const test::RunResult r = test::runProgram(args);
    EXPECT_EQ(r.code, 0) << r.errors;
    return Json::parse(r.output);
}

// Colours that belong to the palette are compared with what the program itself prints for the same
// look, so a changed palette does not break the cases. Texts, masks and the AWG badge's colour are
// fixed values.
TEST(InspectBlocksRow, BadgesOfRealLinksInEachLook) {
    const std::string wg = test::fixtureText("wireguard/amneziawg.conf");
    struct Case {
        const char* name;
        std::vector<std::string> look;  // as `design tokens` takes it
        Json in;
        Json expected;  // members compared; the token names under "tokens" are read from `design tokens`
        std::vector<std::pair<const char*, const char*>> tokenMembers;
    };
    const Case cases[] = {
        {"vless with a good value, default look",
         {"dark", "violet", "classic"},
         {{"uri", "vless://id@1.2.3.4:443#A"}, {"ping", 120}, {"pinging", false}, {"stall", nullptr}},
         {{"label", "VLESS"},
          {"glyph", "core"},
          {"host", "1.***.***.4"},
          {"slot", "ms"},
          {"pingText", "120 ms"},
          {"cellText", "120 ms"},
          {"tooltip", "Tap to test"}},
         {{"color", "accentInk"}, {"pingColor", "pingGood"}}},
        {"amneziawg profile measuring, light",
         {"light", "blue", "classic"},
         {{"uri", wg}, {"ping", 900}, {"pinging", true}, {"stall", nullptr}},
         {{"label", "AWG"},
          {"color", "FF3F6212"},
          {"host", "2001:****:10"},
          {"slot", "spin"},
          {"pingText", nullptr},
          {"pingColor", nullptr},
          {"cellText", nullptr},
          {"tooltip", nullptr}},
         {}},
        {"stalled trojan, seller",
         {"dark", "rose", "seller"},
         {{"uri", "trojan://pw@abc.xy:443"}, {"ping", 1000}, {"pinging", false}, {"stall", "Line stalls"}},
         {{"label", "TROJAN"},
          {"host", "a***c.xy"},
          {"slot", "ms"},
          {"pingText", "1000 ms"},
          {"cellText", "\u26A0 1000 ms"},
          {"tooltip", "Line stalls"}},
         {{"color", "warningTone"}, {"pingColor", "warningTone"}}},
        {"plain words without a value",
         {"dark", "violet", "blue"},
         {{"uri", "hello"}, {"ping", nullptr}, {"pinging", false}, {"stall", nullptr}},
         {{"label", "?"}, {"glyph", nullptr}, {"host", nullptr}, {"slot", "none"}, {"cellText", nullptr}},
         {{"color", "textFaint"}}},
    };
    for (const Case& c : cases) {
        // The option takes three separate words, so every case's look must hold exactly three.
        const std::vector<std::string> options = {"--look", c.look[0], c.look[1], c.look[2]};
        const std::vector<Json> out = rows(options, {c.in});
        ASSERT_EQ(out.size(), 1u) << c.name;
        // A null in the expected members is a real expectation: the answer has to say null there.
        for (const auto& [key, value] : c.expected.items())
            EXPECT_EQ(out[0][key], value) << c.name << ": " << key;
        // Asked for with the same three words as the row, since a token such as warningTone may
        // have another colour in another look.
        const Json look = tokens(c.look);
        for (const auto& [key, token] : c.tokenMembers)
            EXPECT_EQ(out[0][key], look[token]) << c.name << ": " << key;
    }
}

TEST(InspectBlocksRow, AmberOfTheSellerPaletteAndLanguages) {
    // The same 800 ms is shown in three looks, so a difference in pingColor can come only from the
    // look. The expected colours differ between the seller and the default palette, and between
    // dark and light.
    const Json line = {{"uri", "hy2://pw@a.b.c:443"}, {"ping", 800}, {"pinging", false}, {"stall", nullptr}};
    EXPECT_EQ(rows({"--look", "dark", "violet", "seller"}, {line}).at(0)["pingColor"], "FFF0B457");
    EXPECT_EQ(rows({}, {line}).at(0)["pingColor"], "FFF6C453");
    EXPECT_EQ(rows({"--look", "light", "violet", "seller"}, {line}).at(0)["pingColor"], "FF92400E");
    // Without a value, a measurement or a stall the tooltip is the invitation to test, which makes
    // it the text to check for the language.
    const Json none = {
        {"uri", "hy2://pw@a.b.c:443"}, {"ping", nullptr}, {"pinging", false}, {"stall", nullptr}};
    EXPECT_EQ(rows({"--language", "ru"}, {none}).at(0)["tooltip"], "Нажмите для проверки");
}

TEST(InspectBlocksRow, EveryLineAnswersAndBadLinesSayWhy) {
    // The first and last lines leave members out and are still answered in full, so only uri is
    // required. The second has no uri and the third a ping that is text. The third and fourth
    // share their link, which shows that the ping is what the third is refused for.
    const std::vector<Json> out =
        rows({}, {{{"uri", "ss://YWVzLTI1Ni1nY206cGFzcw@10.0.0.1:8388"}, {"ping", nullptr}},
                  {{"ping", 5}},
                  {{"uri", "dns://8.8.8.8"}, {"ping", "fast"}},
                  {{"uri", "dns://8.8.8.8"}}});
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0]["label"], "SS");
    EXPECT_TRUE(out[1].contains("error"));
    EXPECT_TRUE(out[2].contains("error"));
    EXPECT_EQ(out[3]["host"], "8.8.8.8") << "a DNS host shows unmasked";
}

}  // namespace
}  // namespace harlix
