// The logs screen on a screen of its own (Xvfb, a D-Bus and accessibility session), read and
// pressed only through AT-SPI by logs_live.py; each case over a fresh data folder. Screenshots
// are kept in the build folder (screenshots/logs).
#include "support/live_case.h"

#include <gtest/gtest.h>

namespace harlix {
namespace {

const test::LiveCase kCases[] = {
    {"read, copied, paused, cleared", "Logs.test_lines_are_read_copied_paused_and_cleared"},
    {"saved through Qt's dialog", "Logs.test_saved_to_the_file_named_in_qts_dialog"},
};

class LogsLive : public ::testing::TestWithParam<test::LiveCase> {};

TEST_P(LogsLive, ThroughTheAccessibilityBus) {
    const test::LiveCase& c = GetParam();
    test::TempDir home;
    const test::RunResult r =
        test::runLiveCase("tests/features/logs/screen/logs_live.py", "logs",
                          {"--program", (test::binaryDir() / "bin" / "harlix-inspect").string(), "--home",
                           home.path().string()},
                          c);
    EXPECT_EQ(r.code, 0) << c.name << "\n" << r.output << r.errors;
}

INSTANTIATE_TEST_SUITE_P(Cases, LogsLive, ::testing::ValuesIn(kCases), test::liveCaseName);

}  // namespace
}  // namespace harlix
