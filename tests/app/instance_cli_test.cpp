// The built `Harlix` as a second launch and as `Harlix --quit`, against an instance this test runs
// on the same per-user socket: what arrives, in which order, and the exit codes.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "features/links/instance_claim.h"
#include "features/links/instance_path.h"
#include "support/net_namespace.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

using namespace std::chrono_literals;

std::string harlix() { return (test::binaryDir() / "bin" / "Harlix").string(); }

// Runs the program on its own thread while this one serves the socket.
test::RunResult served(const std::vector<std::string>& args) {
    auto run = std::async(std::launch::async, [args] { return test::runProgram(args); });
    EXPECT_TRUE(test::pollUntil(
        [&] {
            QCoreApplication::processEvents();
            return run.wait_for(0ms) == std::future_status::ready;
        },
        20s, 1ms))
        << "the program did not end";
    return run.get();
}

TEST(InstanceCommandLine, ASecondLaunchHandsOverAndQuitQuitsOrSaysNoneRuns) {
    test::qtApp();
    test::TempDir runtime{"harlix-cli"};
    test::ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path().string()};
    const std::vector<std::string> env = {"env", "XDG_RUNTIME_DIR=" + runtime.path().string(),
                                          "QT_QPA_PLATFORM=offscreen"};
    auto with = [&](std::vector<std::string> args) {
        std::vector<std::string> all = env;
        all.push_back(harlix());
        all.insert(all.end(), args.begin(), args.end());
        return all;
    };

    // Nobody runs: --quit says so and fails, and leaves no instance behind.
    const test::RunResult alone = served(with({"--quit"}));
    EXPECT_EQ(alone.code, 1);
    EXPECT_EQ(alone.errors, "Harlix is not running\n");
    EXPECT_FALSE(std::filesystem::exists(instanceSocketPath().toStdString()));

    std::vector<std::string> heard;
    InstanceClaim instance = claimInstance(instanceSocketPath(), {}, [&](LaunchRequest r) {
        heard.push_back("args:" + r.link.value_or("").toStdString() + (r.quickConnect ? " connect" : ""));
    });
    ASSERT_TRUE(instance.server) << instance.error.toStdString();
    instance.server->setMethodHandler([&](QString m) { heard.push_back(m.toStdString()); });

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a bare second launch", {}, {"args:", "activated"}},
        {"a link to take in, and connect",
         {"harlix://import?url=https%3A%2F%2Fa.example%2Fs", "--quick-connect"},
         {"args:harlix://import?url=https%3A%2F%2Fa.example%2Fs connect", "activated"}},
        {"--quit", {"--quit"}, {"quit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        const test::RunResult r = served(with(c.args));
        EXPECT_EQ(r.code, 0) << r.errors;
        EXPECT_EQ(heard, c.expected);
    }
}

}  // namespace
}  // namespace harlix
