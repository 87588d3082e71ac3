#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

// `harlix-inspect boot` runs the boot step on the store under APPDATA; every run is a new start
// on the same store. The built-in backend answers nowhere, so the start-up check ends at once.
class InspectBoot : public ::testing::Test {
protected:
    InspectBoot() {
        const Json builtin = {{"defaultBackendOrigin", "https://127.0.0.1:1"},
                              {"frontOrigin", "https://127.0.0.1:2"},
                              {"frontIp", "127.0.0.1"},
                              {"bootstrapSources", {"https://127.0.0.1:3/endpoints.json"}},
                              {"dohResolvers", {"127.0.0.1"}}};
        std::ofstream(dir / "builtin.json") << builtin.dump();
    }
    Json run(std::vector<std::string> args) {
        args.insert(args.begin(), {(test::binaryDir() / "bin" / "harlix-inspect").string(), "boot"});
        const test::RunResult r = test::runProgram(args);
        EXPECT_EQ(r.code, 0) << r.errors;
        return Json::parse(r.output, nullptr, false);
    }

    test::TempDir dir;
    test::ScopedEnv builtinFile{"HARLIX_BUILTIN", (dir / "builtin.json").string()};
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
};

TEST_F(InspectBoot, TheWizardShowsUntilOnboardingIsStored) {
    EXPECT_EQ(run({}), (Json{{"showWizard", true}, {"onboardingDone", false}}));
    // The boot step itself stores nothing on a desktop: the wizard still shows next time.
    EXPECT_EQ(run({}), (Json{{"showWizard", true}, {"onboardingDone", false}}));
    const test::RunResult done = test::runProgram({(test::binaryDir() / "bin" / "harlix-inspect").string(),
                                                   "settings", "set", "onboardingDone", "true"});
    ASSERT_EQ(done.code, 0) << done.errors;
    EXPECT_EQ(run({}), (Json{{"showWizard", false}, {"onboardingDone", true}}));
}

TEST_F(InspectBoot, ATvSkipsTheWizardAndRemembersIt) {
    EXPECT_EQ(run({"--tv"}), (Json{{"showWizard", false}, {"onboardingDone", true}}));
    EXPECT_EQ(run({}), (Json{{"showWizard", false}, {"onboardingDone", true}}));
}

TEST_F(InspectBoot, RefusesOtherArguments) {
    const test::RunResult r =
        test::runProgram({(test::binaryDir() / "bin" / "harlix-inspect").string(), "boot", "--desk"});
    EXPECT_EQ(r.code, 2);
}

}  // namespace
}  // namespace harlix
