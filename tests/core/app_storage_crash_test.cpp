#include "core/win_store.h"

#include "support/qt_app.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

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
        execl(tool.c_str(), tool.c_str(), "store", "set", key.c_str(), value.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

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
    auto valueFor = [](int i) { return "\"" + std::string(kSize, static_cast<char>('a' + i % 26)) + "\""; };
    ASSERT_EQ(waitExit(startSave(dir, "big", valueFor(0))), 0);

    std::mt19937 rng(42);
    std::uniform_int_distribution<int> delayUs(0, 60000);
    const QString mainFile = QString::fromStdString((dir / "roaming/com.harlix/Harlix/store.dat").string());
    const QString keyFile = QString::fromStdString((dir / "config/harlix/data.key").string());
    for (int round = 1; round <= 60; ++round) {
        const pid_t pid = startSave(dir, "big", valueFor(round));
        usleep(delayUs(rng));
        kill(pid, SIGKILL);
        waitExit(pid);

        WinStore store(mainFile, std::make_shared<UserKeyProtection>(keyFile));
        await(store.load());
        ASSERT_FALSE(store.unreadableAtLoad()) << "round " << round;
        ASSERT_FALSE(store.fresh()) << "round " << round;
        const auto value = store.read("big");
        ASSERT_TRUE(value) << "round " << round;
        ASSERT_EQ(value->size(), kSize) << "round " << round;
    }
}

}  // namespace
