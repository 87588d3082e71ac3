/*
 * Runs throwaway shell scripts through ChildProgramRunner and checks the awaited result. A program
 * that ended by itself gives an exit code and both streams; one that cannot start or runs past its
 * limit gives an empty result. Each test calls qtApp first and keeps its scripts in a TempDir of
 * its own.
 */
#include "platform/program_runner.h"

#include "support/poll.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>

using namespace harlix;
using harlix::test::await;
using harlix::test::TempDir;
namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so the file is closed before the script is run; Linux refuses to
// execute a file still open for writing.
fs::path script(const TempDir& dir, const std::string& name, const std::string& body) {
    const fs::path path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

QString text(const fs::path& p) { return QString::fromStdString(p.string()); }

TEST(ProgramRunner, GivesBothStreamsAndTheExitCodeWithoutAShell) {
    harlix::test::qtApp();
    TempDir dir{"harlix-runner"};
    const fs::path talk = script(dir, "talk", "echo \"out $1\"; echo \"err $2\" >&2; exit 3");
    ChildProgramRunner runner;
    auto out = await(
        runner.run(text(talk), {QStringLiteral("a b"), QStringLiteral("$HOME;x")}, std::chrono::seconds(4)));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->exitCode, 3);
    EXPECT_EQ(out->standardOutput, QStringLiteral("out a b\n"));
    EXPECT_EQ(out->standardError, QStringLiteral("err $HOME;x\n"));
}

TEST(ProgramRunner, GivesNothingForAProgramThatDoesNotStart) {
    harlix::test::qtApp();
    TempDir dir{"harlix-runner"};
    // A plain ofstream creates the file without any execute bit, so it exists but cannot be
    // started.
    std::ofstream(dir / "not-executable") << "#!/bin/sh\necho hi\n";
    ChildProgramRunner runner;
    EXPECT_FALSE(await(runner.run(text(dir / "missing"), {}, std::chrono::seconds(1))));
    EXPECT_FALSE(await(runner.run(text(dir / "not-executable"), {}, std::chrono::seconds(1))));
}

TEST(ProgramRunner, EndsTheWholeGroupOfAProgramPastItsLimit) {
    harlix::test::qtApp();
    TempDir dir{"harlix-runner"};
    const fs::path pidFile = dir / "grandchild.pid";
    // A grandchild that would outlive a kill of the script alone.
    const fs::path slow = script(dir, "slow", "sleep 30 & echo $! > '" + pidFile.string() + "'; wait");
    ChildProgramRunner runner;
    auto out = await(runner.run(text(slow), {}, std::chrono::milliseconds(500)));
    EXPECT_FALSE(out.has_value());
    pid_t grandchild = 0;
    // The pid stays 0 if the script never wrote the file, and the assertion below then stops the
    // test.
    std::ifstream(pidFile) >> grandchild;
    ASSERT_GT(grandchild, 0);
    // Gone, or at most a zombie of init's: a live sleep would still take signal 0.
    auto gone = [&] {
        // The line starts like "4242 (sleep) S", and this command name has no space, so three
        // reads reach the state.
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string pid, comm, state;
        return !(stat >> pid >> comm >> state) || state == "Z";
    };
    EXPECT_TRUE(harlix::test::pollUntil(gone, std::chrono::seconds(5)));
}

}  // namespace
