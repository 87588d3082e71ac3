/*
 * Runs the harlix-inspect tool in processes of its own against a store in a temporary folder, then
 * loads the same file here with WinStore to see what survived. The cases are a writer killed at a
 * random moment, two writers at once, and a writer that meets a store already held open. Children
 * find the store through APPDATA and the XDG variables, while the parent builds the same paths by
 * hand, so the two layouts must stay in step.
 */
#include "core/win_store.h"

#include "support/qt_app.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace harlix;
using harlix::test::await;
using harlix::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Starts `harlix-inspect store set KEY VALUE` with the data file in dir; returns its pid.
pid_t startSave(const TempDir& dir, const std::string& key, const std::string& value) {
    const std::string tool = (harlix::test::binaryDir() / "bin/harlix-inspect").string();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("APPDATA", (dir / "roaming").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
        // No shell is involved, so the quotes inside value reach the tool as part of the JSON
        // text.
        execl(tool.c_str(), tool.c_str(), "store", "set", key.c_str(), value.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit ends the copied process without running the test
        // program's exit handlers or flushing its buffers a second time.
        _exit(127);
    }
    return pid;
}

// Blocks until the child ends and folds both kinds of ending into one number: an exit code stays
// as it is, a signal comes back negative, so SIGKILL gives -9. A comparison with 0 thus rejects
// failures and crashes alike.
int waitExit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(AppStorageCrash, KillDuringSavesLeavesAReadableStore) {
    harlix::test::qtApp();
    TempDir dir;
    const std::string tool = (harlix::test::binaryDir() / "bin/harlix-inspect").string();
    if (!fs::exists(tool)) GTEST_SKIP() << "harlix-inspect is not built at " << tool;

    // Large values (one argument holds at most 128 KiB) make saves long enough for kills to land inside.
    constexpr int kSize = 120000;
    // The letter changes from one round to the next and repeats after 26: rounds 1 and 27 both
    // save a run of 'b'.
    auto valueFor = [](int i) { return "\"" + std::string(kSize, static_cast<char>('a' + i % 26)) + "\""; };
    // Round 0 runs to its end, so a value is already stored before the first kill and every later
    // load must find one, old or new.
    ASSERT_EQ(waitExit(startSave(dir, "big", valueFor(0))), 0);

    // The fixed seed repeats the same delays on each run; where in the save a kill lands still
    // depends on the machine.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> delayUs(0, 60000);
    const QString mainFile = QString::fromStdString((dir / "roaming/com.harlix/Harlix/store.dat").string());
    const QString keyFile = QString::fromStdString((dir / "config/harlix/data.key").string());
    for (int round = 1; round <= 60; ++round) {
        const pid_t pid = startSave(dir, "big", valueFor(round));
        usleep(delayUs(rng));
        // The child may have finished already. Its pid stays reserved until waitExit collects it,
        // so the signal cannot hit another process.
        kill(pid, SIGKILL);
        // The result is ignored because both 0 and -9 are fine here. The wait itself matters: the
        // child must be gone before this process opens the store.
        waitExit(pid);

        WinStore store(mainFile, std::make_shared<UserKeyProtection>(keyFile));
        await(store.load());
        ASSERT_FALSE(store.unreadableAtLoad()) << "round " << round;
        // A store that had quietly started again from nothing would also be readable, so this is
        // checked separately.
        ASSERT_FALSE(store.fresh()) << "round " << round;
        const auto value = store.read("big");
        ASSERT_TRUE(value) << "round " << round;
        // Only the length is compared, as either the previous or the new letter may have won. It
        // is 120000, without the two JSON quotes.
        ASSERT_EQ(value->size(), kSize) << "round " << round;
    }
}

std::string toolPath() { return (harlix::test::binaryDir() / "bin/harlix-inspect").string(); }

// Starts args[0] with the store, its key and the old file store inside dir, standard error to
// errFile when given. posix_spawn: nothing runs between fork and exec.
pid_t spawnIn(const TempDir& dir, const std::vector<std::string>& args, const std::string& errFile = {}) {
    // This is the child's whole environment; nothing is inherited from the test.
    const std::vector<std::string> env = {"APPDATA=" + (dir / "roaming").string(),
                                          "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                          "XDG_DATA_HOME=" + (dir / "xdg").string(), "PATH=/usr/bin:/bin"};
    // The pointers borrow from args and env, which both outlive the posix_spawn call. Each list
    // must end in a null pointer.
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn reports failure through its return value, and pid is then unspecified, so it is
    // set back to -1 for callers to test.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

QString storeFile(const TempDir& dir) {
    return QString::fromStdString((dir / "roaming/com.harlix/Harlix/store.dat").string());
}
QString keyFile(const TempDir& dir) {
    return QString::fromStdString((dir / "config/harlix/data.key").string());
}

// Two processes that save 150 values each, one process per value, at the same time.
TEST(AppStorageProcesses, TwoWritersAtOnceLoseNoValue) {
    harlix::test::qtApp();
    TempDir dir;
    if (!fs::exists(toolPath())) GTEST_SKIP() << "harlix-inspect is not built at " << toolPath();
    constexpr int kEach = 150;
    // The shell takes the tool's path as $0 and the prefix as $1. With prefix a and i=7 it stores
    // "a7" under a7. The first failed save ends the loop with the tool's own exit code, which
    // waitExit then shows.
    const std::string loop = "i=0; while [ $i -lt " + std::to_string(kEach) +
                             " ]; do \"$0\" store set \"$1$i\" \"\\\"$1$i\\\"\" || exit $?; i=$((i+1)); done";
    const pid_t a = spawnIn(dir, {"/bin/sh", "-c", loop, toolPath(), "a"});
    const pid_t b = spawnIn(dir, {"/bin/sh", "-c", loop, toolPath(), "b"});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(waitExit(a), 0);
    EXPECT_EQ(waitExit(b), 0);

    WinStore store(storeFile(dir), std::make_shared<UserKeyProtection>(keyFile(dir)));
    await(store.load());
    int lost = 0;
    for (const char* prefix : {"a", "b"})
        for (int i = 0; i < kEach; ++i) {
            const QString key = QString::fromLatin1(prefix) + QString::number(i);
            // Each value equals its key, so a missing value and one mixed up with another both
            // count as lost.
            if (store.read(key) != key) ++lost;
        }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(store.entries().size(), 2u * kEach);
}

// A process that keeps the store open past the tool's wait (5 s) makes it fail with the app's text.
TEST(AppStorageProcesses, ToolFailsWhileAnotherProcessKeepsTheStoreOpen) {
    harlix::test::qtApp();
    TempDir dir;
    if (!fs::exists(toolPath())) GTEST_SKIP() << "harlix-inspect is not built at " << toolPath();
    ASSERT_EQ(waitExit(spawnIn(dir, {toolPath(), "store", "set", "k", "\"before\""})), 0);

    auto holder =
        std::make_unique<WinStore>(storeFile(dir), std::make_shared<UserKeyProtection>(keyFile(dir)));
    await(holder->load());
    ASSERT_TRUE(holder->loadError().isEmpty());
    const std::string err = (dir / "stderr").string();
    EXPECT_EQ(waitExit(spawnIn(dir, {toolPath(), "store", "set", "k", "\"during\""}, err)), 1);
    QFile errors(QString::fromStdString(err));
    ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
    EXPECT_TRUE(errors.readAll().contains("harlix-inspect: store in use by another process\n"));
    EXPECT_EQ(holder->read("k"), QStringLiteral("before"));
    // Lets go of the store; while it is held, the next save would fail as the one above did.
    holder.reset();

    ASSERT_EQ(waitExit(spawnIn(dir, {toolPath(), "store", "set", "k", "\"after\""})), 0);
    WinStore store(storeFile(dir), std::make_shared<UserKeyProtection>(keyFile(dir)));
    await(store.load());
    EXPECT_EQ(store.read("k"), QStringLiteral("after"));
}

}  // namespace
