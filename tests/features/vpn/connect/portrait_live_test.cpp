// The portrait connect screen of the running app on a screen of its own (Xvfb, a D-Bus and
// accessibility session), read and pressed only through AT-SPI by portrait_live.py; each case over
// a fresh data folder, the engine the stand-in. Screenshots are kept in the build folder
// (screenshots/connect).
#include "support/live_case.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace harlix {
namespace {

const test::LiveCase kCases[] = {
    {"import group headers", "Portrait.test_import_group_headers_read_as_open_buttons_and_fold_their_rows"},
    {"a reader's ping on a pullable row", "Portrait.test_a_row_the_finger_can_pull_offers_a_reader_its_ping"},
    {"the status line's roll", "Portrait.test_the_status_line_rolls_to_the_next_state_and_reads_once"},
    {"a selection's tick marks",
     "Portrait.test_a_long_press_starts_a_selection_that_opens_the_tick_marks_and_takes_the_pings"},
    {"in Persian, open and folded",
     "Portrait.test_in_persian_the_screen_reads_right_to_left_open_and_folded"},
};

class PortraitLive : public ::testing::TestWithParam<test::LiveCase> {};

TEST_P(PortraitLive, ThroughTheAccessibilityBus) {
    const std::filesystem::path app = test::binaryDir() / "bin" / "Harlix";
    if (!std::filesystem::exists(app)) GTEST_SKIP() << "the app is not built here";
    const test::LiveCase& c = GetParam();
    const test::RunResult r = test::runLiveCase(
        "tests/features/vpn/connect/portrait_live.py", "connect",
        {"--program", app.string(), "--inspect", (test::binaryDir() / "bin" / "harlix-inspect").string(),
         "--standin", (test::binaryDir() / "bin" / "singbox-standin").string()},
        c);
    EXPECT_EQ(r.code, 0) << c.name << "\n" << r.output << r.errors;
}

INSTANTIATE_TEST_SUITE_P(Cases, PortraitLive, ::testing::ValuesIn(kCases), test::liveCaseName);

}  // namespace
}  // namespace harlix
