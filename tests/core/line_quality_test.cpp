/*
 * Checks how the quality of a line is judged. The path runs from the built-in values to
 * LineTargets, from there to samples with one list per target and one entry per round, and from
 * the samples to a LineLevel. classifyLine and the parsing are tested on fixed data, while the
 * measuring tests connect to real listeners and closed ports on loopback addresses and need no
 * outside network.
 */
#include "core/line_quality.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/qt_app.h"
#include "support/tcp_listener.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

constexpr std::nullopt_t x = std::nullopt;  // a failed probe

using Lists = LineSampleLists;

// n targets that each answered every round in ms.
Lists steady(std::size_t n, int ms) { return Lists(n, std::vector<LineSample>{ms, ms, ms}); }

// The cases fix the order of decisions. No answer at all is offline; without domestic answers the
// international group alone gives good or weak; a weak domestic line decides before anything
// abroad; then a dead abroad is restricted and a slow or lossy one foreignSlow. A median may reach
// 450 ms at home and 900 ms abroad, but a domestic loss of 0.3 already counts as weak: 3 of 10
// lost is weak, 3 of 13, about 0.23, is not.
TEST(LineQualityTest, ClassifiesSampleLists) {
    struct Case {
        const char* name;
        // The outer list has an entry per target and the inner one an entry per probe; the inner
        // lists may differ in length from case to case.
        Lists domestic;
        Lists international;
        LineLevel expected;
    };
    const Case cases[] = {
        {"all 21 probes fail", Lists(3, {x, x, x}), Lists(4, {x, x, x}), LineLevel::offline},
        {"no targets at all", {}, {}, LineLevel::offline},
        {"domestic 40 ms, international all fail", steady(3, 40), Lists(4, {x, x, x}), LineLevel::restricted},
        {"a dead international target is left out, not counted as loss",
         steady(3, 40),
         {{x, x, x}, {200, 200, 200}, {200, 200, 200}, {200, 200, 200}},
         LineLevel::good},
        {"international loses one in three on every target", steady(3, 40), Lists(4, {200, x, 200}),
         LineLevel::foreignSlow},
        {"no domestic answer, international fine", Lists(3, {x, x, x}), steady(4, 200), LineLevel::good},
        {"no domestic answer, international median 1200 ms", Lists(3, {x, x, x}), steady(4, 1200),
         LineLevel::weak},
        {"no domestic answer, international lossy", Lists(3, {x, x, x}), Lists(4, {200, x, x}),
         LineLevel::weak},
        {"domestic median exactly 450 ms is not weak", steady(3, 450), steady(4, 200), LineLevel::good},
        {"domestic median 451 ms is weak", steady(3, 451), steady(4, 200), LineLevel::weak},
        {"international median exactly 900 ms is good", steady(3, 40), steady(4, 900), LineLevel::good},
        {"international median 901 ms is not", steady(3, 40), steady(4, 901), LineLevel::foreignSlow},
        // Present samples 100, 200, 901, 2000: index 2 is 901; the mean or the lower middle would pass.
        {"four present samples take the third smallest",
         steady(3, 40),
         {{2000, 100}, {901, 200}},
         LineLevel::foreignSlow},
        {"four present samples, third smallest within",
         steady(3, 40),
         {{2000, 100}, {900, 200}},
         LineLevel::good},
        {"domestic loss exactly 0.3 is weak",
         {{40, 40, 40, 40, 40, 40, 40, x, x, x}},
         steady(4, 200),
         LineLevel::weak},
        {"domestic loss just below 0.3 is not",
         {{40, 40, 40, 40, 40, 40, 40, 40, 40, 40, x, x, x}},
         steady(4, 200),
         LineLevel::good},
        {"weak domestic decides before a dead abroad", Lists(3, {500, x, 40}), Lists(4, {x, x, x}),
         LineLevel::weak},
        {"domestic lossy, abroad fine", Lists(3, {40, x, x}), steady(4, 200), LineLevel::weak},
        {"international slow with a good domestic line", steady(3, 40), steady(4, 1500),
         LineLevel::foreignSlow},
        {"odd count median is the middle one", steady(3, 40), {{100, 900, 5000}}, LineLevel::good},
    };
    // Compares names instead of enum values, so that a failure prints words such as "weak".
    for (const Case& c : cases)
        EXPECT_EQ(lineLevelName(LineQuality::classifyLine(c.domestic, c.international)),
                  lineLevelName(c.expected))
            << c.name;
}

// Reading is all or nothing: one bad entry or a missing group gives nullopt for the whole, while a
// group that is present but empty is accepted. An entry is an IPv4 address with a port from 1 to
// 65535; host names and IPv6 addresses are refused.
TEST(LineQualityTest, ReadsTheTargetsOfTheBuiltInValues) {
    struct Case {
        const char* name;
        const char* value;  // the member "lineTargets"; none: missing
        std::optional<LineTargets> expected;
    };
    const Case cases[] = {
        {"both groups in order",
         R"({"domestic": ["10.0.0.1:443", "10.0.0.2:53"], "international": ["1.2.3.4:443"]})",
         LineTargets{{{"10.0.0.1", 443}, {"10.0.0.2", 53}}, {{"1.2.3.4", 443}}}},
        {"an empty group", R"({"domestic": [], "international": ["1.2.3.4:443"]})",
         LineTargets{{}, {{"1.2.3.4", 443}}}},
        {"a group missing", R"({"domestic": ["10.0.0.1:443"]})", std::nullopt},
        {"no port", R"({"domestic": ["10.0.0.1"], "international": []})", std::nullopt},
        {"port out of range", R"({"domestic": ["10.0.0.1:65536"], "international": []})", std::nullopt},
        {"port zero", R"({"domestic": ["10.0.0.1:0"], "international": []})", std::nullopt},
        {"a name, not an address", R"({"domestic": ["dns.example:53"], "international": []})", std::nullopt},
        {"an IPv6 address", R"({"domestic": ["[::1]:53"], "international": []})", std::nullopt},
        {"an entry not a string", R"({"domestic": [53], "international": []})", std::nullopt},
        {"not an object", R"(["10.0.0.1:443"])", std::nullopt},
        {"missing", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        // Wraps the value as the member lineTargets of an object. The null check comes first
        // because a std::string must not be built from a null pointer; that case becomes an object
        // without the member.
        const std::string text = c.value ? std::string(R"({"lineTargets": )") + c.value + "}" : "{}";
        EXPECT_EQ(LineTargets::fromBuiltin(BuiltinValues(Json::parse(text))), c.expected) << c.name;
    }
}

TEST(LineQualityTest, ShipsThreeDomesticAndFourInternationalTargets) {
    // Replaces a HARLIX_BUILTIN set outside the test, which could name another file, and so has to
    // stand before the values are loaded.
    test::ScopedEnv none("HARLIX_BUILTIN", "");
    const auto targets = LineTargets::fromBuiltin(BuiltinValues::fromFile(BuiltinValues::defaultPath()));
    ASSERT_TRUE(targets);
    // The sizes are asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(targets->domestic.size(), 3u);
    ASSERT_EQ(targets->international.size(), 4u);
    // A content-delivery network on 443, then two resolvers on 53.
    EXPECT_EQ(targets->domestic[0].port, 443);
    EXPECT_EQ(targets->domestic[1].port, 53);
    EXPECT_EQ(targets->domestic[2].port, 53);
    for (const LineTarget& t : targets->international) EXPECT_EQ(t.port, 443) << t.address.toStdString();
}

// Three rounds against real listeners and refused ports on loopback addresses.
TEST(LineQualityTest, MeasuresEveryTargetInEachRound) {
    test::qtApp();  // before the task starts its probes
    // The listeners sit on different loopback addresses, so each target has an address of its own,
    // as real ones do.
    test::TcpListener home("127.0.0.2");
    test::TcpListener abroad1("127.0.0.3");
    test::TcpListener abroad2("127.0.0.4");
    // Stops with the listeners' own error texts if an address cannot be bound, since the samples
    // would mean nothing then.
    ASSERT_TRUE(home.ok() && abroad1.ok() && abroad2.ok())
        << home.error() << abroad1.error() << abroad2.error();
    // Answering and refusing targets are mixed in both groups, so results stored under the wrong
    // target would show.
    const LineTargets targets{{{"127.0.0.2", home.port()}, {"127.0.0.5", test::closedPort("127.0.0.5")}},
                              {{"127.0.0.3", abroad1.port()},
                               {"127.0.0.6", test::closedPort("127.0.0.6")},
                               {"127.0.0.4", abroad2.port()}}};
    const LineSamples samples = test::await(LineQuality::measureSamples(targets));

    struct Row {
        const char* name;
        const std::vector<LineSample>& got;
        bool answers;
    };
    // The rows below refer to elements by index, so the sizes have to be right before they are
    // built.
    ASSERT_EQ(samples.domestic.size(), 2u);
    ASSERT_EQ(samples.international.size(), 3u);
    const Row rows[] = {
        {"domestic listener", samples.domestic[0], true},
        {"domestic refused port", samples.domestic[1], false},
        {"first international listener", samples.international[0], true},
        {"international refused port", samples.international[1], false},
        {"second international listener", samples.international[2], true},
    };
    for (const Row& r : rows) {
        // A failed probe keeps its place as an empty sample, so a refused target also has three
        // entries, one per round.
        ASSERT_EQ(r.got.size(), 3u) << r.name;
        for (const LineSample& s : r.got) {
            EXPECT_EQ(s.has_value(), r.answers) << r.name;
            // A failed sample holds no time to read.
            if (s) {
                EXPECT_LT(*s, 2500) << r.name << ": a sample is a connect time within the time-out";
            }
        }
    }
    // The refused targets are left out of the loss. Had they counted, the domestic group would
    // have lost 3 of 6 probes, 0.5, and the line would be weak.
    EXPECT_EQ(lineLevelName(LineQuality::classifyLine(samples.domestic, samples.international)), "good");
}

// The process's built-in values decide the targets; without them the line counts as offline.
TEST(LineQualityTest, MeasuresTheBuiltInTargets) {
    test::qtApp();
    test::TcpListener home("127.0.0.2");
    ASSERT_TRUE(home.ok()) << home.error();
    test::TempDir dir;
    // Written as address and port in one text, the form that the built-in values use for a target.
    const std::string refused = "127.0.0.3:" + std::to_string(test::closedPort("127.0.0.3"));
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before anything reads it.
    std::ofstream(dir / "builtin.json") << R"({"lineTargets": {"domestic": [")" << home.target()
                                        << R"("], "international": [")" << refused << R"("]}})";
    // Must be set before measureLine runs, which finds its targets through this file, and stay in
    // scope until it has finished.
    test::ScopedEnv builtin("HARLIX_BUILTIN", (dir / "builtin.json").string());
    // Only home answers: restricted, where no targets at all would be offline.
    EXPECT_EQ(lineLevelName(test::await(LineQuality::measureLine())), "restricted");
}

}  // namespace
}  // namespace harlix
