/*
 * Puts a script in the place of systemctl and checks the command line that SystemctlServiceControl
 * passes and the outcome it gives back. A tool that exits yields its code and standard output,
 * while one that is killed, hangs or cannot be started yields no outcome. The elapsed time is
 * measured as well, so a call that merely waits too long also fails.
 */
#include "platform/service_control.h"

#include "support/qt_app.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace harlix::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// systemctl stands in as a script; the class runs it exactly as it would run the real one.
TEST(SystemctlServiceControl, RunsTheStartCommand) {
    qtApp();
    struct Case {
        const char* name;
        std::string body;
        std::optional<ServiceToolOutcome> expected;
    };
    const Case cases[] = {
        {"started", "exit 0\n", ServiceToolOutcome{0, ""}},
        {"failed with output", "echo 'unit 1056'\necho noise >&2\nexit 5\n",
         ServiceToolOutcome{5, "unit 1056\n"}},
        {"killed by a signal", "kill -9 $$\n", std::nullopt},
        {"hangs past the limit", "exec sleep 30\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::path tool = dir / "systemctl";
        // The arguments are written down before the case's own body runs, so the killed and the
        // hanging script leave them behind too.
        std::ofstream(tool) << "#!/bin/sh\necho \"$@\" >'" << (dir / "args").string() << "'\n" << c.body;
        fs::permissions(tool, fs::perms::owner_all);
        SystemctlServiceControl control(QString::fromStdString(tool.string()));
        auto began = std::chrono::steady_clock::now();
        auto outcome = await(control.startService(500ms));
        EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
        // Stops here on a mismatch, so that the expected value read below is present whenever the
        // outcome is.
        ASSERT_EQ(outcome.has_value(), c.expected.has_value());
        if (outcome) {
            EXPECT_EQ(outcome->exitCode, c.expected->exitCode);
            EXPECT_EQ(outcome->standardOutput, c.expected->standardOutput);
        }
        std::ifstream args(dir / "args");
        std::stringstream text;
        text << args.rdbuf();
        EXPECT_EQ(text.str(), "start HarlixTunnel.service\n");
    }
}

TEST(SystemctlServiceControl, AMissingToolIsNoOutcome) {
    qtApp();
    TempDir dir;
    // One tool is a full path into an empty folder, the other a bare name that has to be looked
    // up; both must fail quickly.
    for (const QString& tool :
         {QString::fromStdString((dir / "systemctl").string()), QString("harlix-no-such-tool")}) {
        SCOPED_TRACE(tool.toStdString());
        SystemctlServiceControl control(tool);
        auto began = std::chrono::steady_clock::now();
        EXPECT_FALSE(await(control.startService(5s)).has_value());
        EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);  // not left to the limit
    }
}

}  // namespace
}  // namespace harlix::test
