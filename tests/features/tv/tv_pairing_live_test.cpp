// Both sides of pairing on screens of their own (Xvfb, a D-Bus and accessibility session each),
// read and pressed only through AT-SPI: the TV's code read off its panel is typed into the
// sender's page, and the TV adds the link once Add is pressed. Screenshots of every step are kept
// in the build folder (screenshots/tv).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/tv/pairing_backend.h"

namespace harlix {
namespace {

namespace t = harlix::test;
using namespace std::chrono_literals;

class TvPairingLive : public ::testing::Test {
protected:
    void TearDown() override { pairing_.down(); }

    // pairing_live.py as one side: its screen, session and data folders its own.
    std::vector<std::string> sideCommand(const std::string& side, const std::string& cases) const {
        std::vector<std::string> all = {"env"};
        for (const std::string& v : pairing_.variablesOf(side)) all.push_back(v);
        all.push_back("PYTHONPATH=" + (t::sourceDir() / "tests/support/a11y").string());
        all.push_back("PYTHONDONTWRITEBYTECODE=1");
        all.push_back("HARLIX_SCREENSHOT_DIR=" + (t::binaryDir() / "screenshots/tv").string());
        all.push_back("/usr/bin/python3");
        all.push_back((t::sourceDir() / "tests/features/tv/pairing_live.py").string());
        all.insert(all.end(), {"--program", t::PairingBackend::inspect(), "--home",
                               (pairing_.dir() / side).string(), "--hand", hand().string(), cases});
        return all;
    }
    std::filesystem::path hand() const { return pairing_.dir() / "hand"; }

    t::PairingBackend pairing_;
};

TEST_F(TvPairingLive, TheCodeReadOffTheTvAndTypedOnTheSenderAddsTheLinkOnlyAfterAdd) {
    ASSERT_NO_FATAL_FAILURE(pairing_.up(120));
    ASSERT_NO_FATAL_FAILURE(pairing_.senderHasHome());
    std::filesystem::create_directories(hand());
    const auto tvLog = pairing_.dir() / "tv-side.log";
    t::ChildProgram tv;
    ASSERT_TRUE(tv.start(sideCommand("tv", "TvSide"), tvLog.string()));
    const t::RunResult sender = t::runProgram(sideCommand("sender", "SenderSide"));
    EXPECT_TRUE(std::filesystem::exists(hand() / "sender-passed")) << sender.output << sender.errors;
    t::pollUntil([&] { return tv.exited(); }, 90s);
    EXPECT_TRUE(std::filesystem::exists(hand() / "tv-passed")) << t::fileText(tvLog);

    EXPECT_TRUE(pairing_.fetchedTimes("/s/home", 2)) << "the sender's add and the TV's";
    const t::RunResult stored = pairing_.run("tv", {"subs", "list"});
    EXPECT_NE(stored.output.find(t::kPairHome), std::string::npos) << stored.output;
}

TEST_F(TvPairingLive, TheSquareReadsBackAsThePairUrlWideNarrowAtTwoDensitiesAndInPersian) {
    ASSERT_NO_FATAL_FAILURE(pairing_.up(120));
    std::filesystem::create_directories(hand());
    const t::RunResult views = t::runProgram(sideCommand("tv", "TvViews"));
    EXPECT_TRUE(std::filesystem::exists(hand() / "views-passed")) << views.output << views.errors;
}

}  // namespace
}  // namespace harlix
