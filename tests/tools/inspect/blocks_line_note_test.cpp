// harlix-inspect blocks line-note: the note's schedule on the program's virtual clock.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

// Runs blocks line-note with a list of JSON lines as input and compares the whole schedule it
// prints. Lines with an answer queue up measurement results, while lines with a time change the
// state at that moment. The clock is virtual and ends at --until, so a minute's wait costs no real
// time. The refusal test builds its own call, because its input need not be JSON.
test::RunResult lineNote(const std::vector<std::string>& options, const std::vector<Json>& lines) {
    std::vector<std::string> args = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "blocks",
                                     "line-note"};
    args.insert(args.end(), options.begin(), options.end());
    std::string input;
    for (const Json& l : lines) input += l.dump() + "\n";
    return test::runProgram(args, input);
}

// Each line has to parse by itself; a bad one throws, which GoogleTest reports as a failure of the
// running test.
std::vector<Json> linesOf(const std::string& output) {
    std::vector<Json> out;
    std::istringstream text(output);
    for (std::string line; std::getline(text, line);) out.push_back(Json::parse(line));
    return out;
}

// The value of "armed" is a delay, not a time: armed 4000 at 2500 means that the next check is due
// at 6500.
TEST(InspectBlocksLineNote, PrintsTheScheduleInTimeOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<Json> in;
        std::vector<Json> expected;
    };
    const Json nothing = nullptr;
    // An empty queue answers good, and the next check waits 60000. One weak answer arms a quicker
    // check after 4000, and the second shows the note. The sweep at 3000 falls inside the
    // measurement from 2000 to 4000, so its result is not kept. Hidden at 1000, the first wait of
    // 2000 has 1000 left, and 1000 is armed on showing at 3000. A check due during a speed test or
    // a reconnect measures nothing and is put off by 10000: from 2000 to 12000, then to 22000.
    const Case cases[] = {
        {"an empty queue measures good at once",
         {"--until", "2000"},
         {},
         {{{"at", 0}, {"key", nothing}, {"text", nothing}},
          {{"at", 0}, {"armed", 2000}},
          {{"at", 2000}, {"measured", "good"}, {"kept", true}},
          {{"at", 2000}, {"armed", 60000}}}},
        {"two weak answers show the note, a connection hides it",
         {"--until", "9000"},
         {{{"answer", "weak"}, {"takes", 500}}, {{"answer", "weak"}}, {{"at", 8000}, {"vpn", "connected"}}},
         {{{"at", 0}, {"key", nothing}, {"text", nothing}},
          {{"at", 0}, {"armed", 2000}},
          {{"at", 2500}, {"measured", "weak"}, {"kept", true}},
          {{"at", 2500}, {"armed", 4000}},
          {{"at", 6500}, {"measured", "weak"}, {"kept", true}},
          {{"at", 6500},
           {"key", "lineWeak"},
           {"text", "Your own internet is weak right now; a better signal or Wi-Fi will help"}},
          {{"at", 6500}, {"armed", 60000}},
          {{"at", 8000}, {"key", nothing}, {"text", nothing}}}},
        {"a sweep that starts during a measurement drops its result",
         {"--until", "14000"},
         {{{"answer", "offline"}, {"takes", 2000}}, {{"at", 3000}, {"sweep", true}}},
         {{{"at", 0}, {"key", nothing}, {"text", nothing}},
          {{"at", 0}, {"armed", 2000}},
          {{"at", 4000}, {"measured", "offline"}, {"kept", false}},
          {{"at", 4000}, {"armed", 10000}},
          {{"at", 14000}, {"armed", 10000}}}},
        {"hidden, then shown",
         {"--until", "4000"},
         {{{"at", 1000}, {"visible", false}}, {{"at", 3000}, {"visible", true}}},
         {{{"at", 0}, {"key", nothing}, {"text", nothing}},
          {{"at", 0}, {"armed", 2000}},
          {{"at", 3000}, {"armed", 1000}},
          {{"at", 4000}, {"measured", "good"}, {"kept", true}},
          {{"at", 4000}, {"armed", 60000}}}},
        {"a speed test and a reconnect hold the checks",
         {"--until", "32000"},
         {{{"at", 0}, {"speed", "upload"}},
          {{"at", 11000}, {"speed", "idle"}},
          {{"at", 11000}, {"reconnecting", true}},
          {{"at", 21000}, {"reconnecting", false}}},
         {{{"at", 0}, {"key", nothing}, {"text", nothing}},
          {{"at", 0}, {"armed", 2000}},
          {{"at", 2000}, {"armed", 10000}},
          {{"at", 12000}, {"armed", 10000}},
          {{"at", 22000}, {"measured", "good"}, {"kept", true}},
          {{"at", 22000}, {"armed", 60000}}}},
    };
    for (const Case& c : cases) {
        const test::RunResult r = lineNote(c.options, c.in);
        // Ends the whole test on the first bad exit, so the cases after it do not run.
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.errors;
        const std::vector<Json> got = linesOf(r.output);
        // Joined into one text, so that a missing, extra or misplaced line shows up as a
        // difference in the full schedule.
        std::string gotText, expectedText;
        for (const Json& j : got) gotText += j.dump() + "\n";
        for (const Json& j : c.expected) expectedText += j.dump() + "\n";
        EXPECT_EQ(gotText, expectedText) << c.name;
    }
}

TEST(InspectBlocksLineNote, TextsInTheChosenLanguage) {
    const test::RunResult r =
        lineNote({"--until", "6000", "--language", "fa"}, {{{"answer", "offline"}}, {{"answer", "offline"}}});
    ASSERT_EQ(r.code, 0) << r.errors;
    const std::vector<Json> got = linesOf(r.output);
    Json shown;
    // Keeps the last line with a key. The one printed at time 0 has a null key and is replaced
    // once the second offline answer shows the note.
    for (const Json& j : got)
        if (j.contains("key")) shown = j;
    ASSERT_TRUE(shown.is_object()) << r.output;
    EXPECT_EQ(shown["key"], "lineOffline");
    ASSERT_TRUE(shown["text"].is_string());
    const std::string text = shown["text"].get<std::string>();
    // The text may be neither the English one nor the bare key, so both ways of falling back fail,
    // while the Persian wording stays free to change.
    EXPECT_NE(text, "No internet on this device");
    EXPECT_NE(text, "lineOffline");
}

TEST(InspectBlocksLineNote, RefusesWhatItCannotRead) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string input;
    };
    // --until is required and may not be negative. A change needs a time, unlike an answer, which
    // simply waits in the queue.
    const Case cases[] = {
        {"no --until", {}, ""},
        {"a negative --until", {"--until", "-5"}, ""},
        {"an unknown level", {"--until", "10"}, "{\"answer\": \"bad\"}\n"},
        {"an unknown status", {"--until", "10"}, "{\"at\": 5, \"vpn\": \"up\"}\n"},
        {"a change without a time", {"--until", "10"}, "{\"sweep\": true}\n"},
        {"a change of nothing known", {"--until", "10"}, "{\"at\": 5, \"colour\": 1}\n"},
        {"not JSON", {"--until", "10"}, "hello\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "blocks",
                                         "line-note"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const test::RunResult r = test::runProgram(args, c.input);
        EXPECT_EQ(r.code, 2) << c.name;
        // Even the line for time 0 must be absent: bad input is refused before the schedule starts
        // to print.
        EXPECT_EQ(r.output, "") << c.name;
        EXPECT_FALSE(r.errors.empty()) << c.name;
    }
}

}  // namespace
}  // namespace harlix
