// The settings screen on a screen of its own (Xvfb, a D-Bus and accessibility session), read and
// pressed only through AT-SPI by settings_live.py; each case over a fresh data folder. Screenshots
// are kept in the build folder (screenshots/settings), one per language.
#include "support/live_case.h"

#include <gtest/gtest.h>

namespace harlix {
namespace {

const test::LiveCase kCases[] = {
    {"rows and a switch", "Settings.test_rows_are_read_and_a_switch_is_stored"},
    {"custom DNS refused", "Settings.test_a_wrong_custom_dns_is_read_out_and_nothing_is_stored"},
    {"DNS-tunnel resolvers", "Settings.test_dns_tunnel_resolvers_are_saved_read_after_a_restart_and_reset"},
    {"MTU refused then stored",
     "Settings.test_a_wrong_mtu_is_read_out_and_leaves_the_file_whole_and_a_right_one_is_stored"},
    {"restore pasted", "Settings.test_a_pasted_backup_is_restored_and_a_broken_one_changes_nothing"},
    {"portrait window", "Settings.test_portrait_reshapes_the_window"},
    {"six languages", "Settings.test_each_language_reads_its_own_texts"},
};

class SettingsLive : public ::testing::TestWithParam<test::LiveCase> {};

TEST_P(SettingsLive, ThroughTheAccessibilityBus) {
    const test::LiveCase& c = GetParam();
    test::TempDir home;
    const test::RunResult r =
        test::runLiveCase("tests/features/settings/screen/settings_live.py", "settings",
                          {"--program", (test::binaryDir() / "bin" / "harlix-inspect").string(), "--home",
                           home.path().string()},
                          c);
    EXPECT_EQ(r.code, 0) << c.name << "\n" << r.output << r.errors;
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsLive, ::testing::ValuesIn(kCases), test::liveCaseName);

}  // namespace
}  // namespace harlix
