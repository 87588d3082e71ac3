// The dashboard on a screen of its own (Xvfb, a D-Bus and accessibility session), read and pressed
// only through AT-SPI by shell_live.py; each case over a fresh data folder. Screenshots are kept
// in the build folder (screenshots/shells).
#include "support/live_case.h"

#include <gtest/gtest.h>

namespace harlix {
namespace {

const test::LiveCase kCases[] = {
    {"portrait bar", "Dashboard.test_portrait_bar_moves_the_page_and_only_it_is_read"},
    {"landscape header", "Dashboard.test_landscape_header_moves_the_pane_and_only_it_is_read"},
    {"empty TV", "Dashboard.test_an_empty_tv_opens_on_phone_pairing"},
};

class ShellLive : public ::testing::TestWithParam<test::LiveCase> {};

TEST_P(ShellLive, ThroughTheAccessibilityBus) {
    const test::LiveCase& c = GetParam();
    test::TempDir home;
    const test::RunResult r =
        test::runLiveCase("tests/app/shells/shell_live.py", "shells",
                          {"--program", (test::binaryDir() / "bin" / "harlix-inspect").string(), "--home",
                           home.path().string()},
                          c);
    EXPECT_EQ(r.code, 0) << c.name << "\n" << r.output << r.errors;
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellLive, ::testing::ValuesIn(kCases), test::liveCaseName);

}  // namespace
}  // namespace harlix
