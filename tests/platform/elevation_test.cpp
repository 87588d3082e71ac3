/*
 * Runs PkexecElevation against small shell scripts, so no real prompt or root right is needed.
 * Each row writes a launcher and a program into a fresh folder, calls runElevated, and then judges
 * two things: the outcome it returned, and the file "ran" that the program writes when it really
 * runs. The remaining tests cover a launcher that can't be found and the check for root.
 */
#include "platform/elevation.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace harlix::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The stream is a temporary, closed at the end of its statement. That matters because Linux
// refuses to execute a file that is still open for writing.
void writeScript(const fs::path& p, const std::string& body) {
    std::ofstream(p, std::ios::trunc) << "#!/bin/sh\n" << body;
    fs::permissions(p, fs::perms::owner_all);
}

// A file that doesn't exist yet reads as empty text, so a caller can poll before the program has
// written anything.
std::string readText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A stand-in for pkexec: after an optional prompt delay it either refuses with its own exit code
// or replaces itself with the program, as pkexec does once the user agrees.
TEST(PkexecElevation, StartsTheProgramOrReportsTheRefusal) {
    struct Case {
        const char* name;
        std::string launcherBody;
        bool started;
        // Empty on the rows that start, and every string contains the empty one, so those rows put
        // no demand on the error text.
        QString errorPart;
        bool startedAlone = false;  // the call returned while the program still ran
    };
    const Case cases[] = {
        {"agreed at once", "exec \"$@\"\n", true, "", true},
        {"agreed after a prompt", "sleep 0.3\nexec \"$@\"\n", true, "", true},
        {"dismissed", "exit 126\n", false, "refused (exit code 126)"},
        {"not authorised", "exit 127\n", false, "refused (exit code 127)"},
        {"launcher ends by itself after running it", "\"$@\"\nexit 0\n", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path work = dir / "work";
        fs::create_directories(work);
        writeScript(dir / "pkexec", c.launcherBody);
        // The program notes where and with what it ran, then stays a while: the call must not
        // wait for it.
        writeScript(dir / "program", "pwd >'" + (dir / "ran").string() + "'\necho \"$@\" >>'" +
                                         (dir / "ran").string() + "'\nexec sleep 3\n");
        PkexecElevation elevation(QString::fromStdString((dir / "pkexec").string()));
        auto began = std::chrono::steady_clock::now();
        ElevationOutcome outcome = elevation.runElevated(QString::fromStdString((dir / "program").string()),
                                                         {QStringLiteral("install"), QStringLiteral("a b")},
                                                         QString::fromStdString(work.string()));
        EXPECT_EQ(outcome.started, c.started) << outcome.error.toStdString();
        EXPECT_TRUE(outcome.error.contains(c.errorPart)) << outcome.error.toStdString();
        if (c.startedAlone) {
            // The program sleeps 3 s, so a call that waited for it would pass 2.5 s even without a
            // prompt; the 0.3 s prompt still fits below the limit.
            EXPECT_LT(std::chrono::steady_clock::now() - began, 2500ms);
        }
        if (c.started) {
            const std::string expected = work.string() + "\ninstall a b\n";
            // The call may return before the program has written, so this polls for up to about 3
            // s (300 times 10 ms). It compares the whole text because the folder and the arguments
            // are written by separate commands, and the first can be seen alone.
            for (int i = 0; i < 300 && readText(dir / "ran") != expected; ++i)
                std::this_thread::sleep_for(10ms);
            EXPECT_EQ(readText(dir / "ran"), expected);
        } else {
            EXPECT_FALSE(fs::exists(dir / "ran"));
        }
    }
}

TEST(PkexecElevation, AMissingLauncherIsNoStart) {
    TempDir dir;
    struct Case {
        const char* name;
        QString launcher;
    };
    const Case cases[] = {
        {"no such path", QString::fromStdString((dir / "pkexec").string())},
        {"not on PATH", QStringLiteral("harlix-no-such-launcher")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElevationOutcome outcome = PkexecElevation(c.launcher).runElevated("/bin/true", {}, QString());
        EXPECT_FALSE(outcome.started);
        EXPECT_TRUE(outcome.error.contains("is not installed")) << outcome.error.toStdString();
    }
}

TEST(PkexecElevation, ElevatedMeansEffectiveRoot) {
    EXPECT_EQ(PkexecElevation().isElevated(), ::geteuid() == 0);
}

}  // namespace
}  // namespace harlix::test
