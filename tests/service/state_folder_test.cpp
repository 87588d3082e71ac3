#include "service/state_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "service/install_folder_check.h"
#include "service/port_picker.h"
#include "service/ring_buffer.h"
#include "service/tun_adapter.h"
#include "service/unique_fd.h"
#include "service_test_support.h"

namespace harlix::service {
namespace {

using namespace testing;

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST(StateFolder, DefaultsAndEnvironment) {
    {
        harlix::test::ScopedEnv unset("ProgramData", "");
        EXPECT_EQ(defaultStateRoot(), "/var/lib/harlix");
    }
    harlix::test::ScopedEnv set("ProgramData", "/srv/pd");
    EXPECT_EQ(defaultStateRoot(), "/srv/pd/Harlix");
    ServicePaths p{"/opt/harlix", "/srv/pd/Harlix"};
    EXPECT_EQ(p.runDir(), "/srv/pd/Harlix/run");
    EXPECT_EQ(p.logsDir(), "/srv/pd/Harlix/logs");
    EXPECT_EQ(p.cachePath(), "/srv/pd/Harlix/cache.db");
}

TEST(StateFolder, EnsureMakesOwnerOnlyFoldersEvenUnderAnOpenParent) {
    ServiceFolders f;
    fs::create_directories(f.paths.stateRoot);
    fs::permissions(f.paths.stateRoot.parent_path(), fs::perms::all);
    fs::permissions(f.paths.stateRoot, fs::perms::all);  // opened by hand
    ASSERT_FALSE(ensureStateDirs(f.paths));
    for (const fs::path& d : {f.paths.stateRoot, f.paths.runDir(), f.paths.logsDir()}) {
        EXPECT_EQ(modeOf(d), 0700u) << d;
    }
}

TEST(StateFolder, EnsureReportsTheFolderThatCannotBeMade) {
    ServiceFolders f;
    writeText(f.root / "file", "x");
    f.paths.stateRoot = f.root / "file" / "Harlix";
    Error err = ensureStateDirs(f.paths);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->rfind("create " + f.paths.stateRoot.string() + ": ", 0), 0u) << *err;
}

TEST(StateFolder, SecureDirRefusesALinkInsteadOfFollowingIt) {
    ServiceFolders f;
    fs::create_directories(f.root / "elsewhere");
    fs::create_directory_symlink(f.root / "elsewhere", f.root / "link");
    EXPECT_TRUE(secureDir(f.root / "link"));
}

TEST(StateFolder, WriteSecretIsOwnerOnlyAndReplacesContent) {
    ServiceFolders f;
    fs::path file = f.root / "secret";
    writeText(file, "an old and longer content", fs::perms::all);  // loosened by hand
    ASSERT_FALSE(writeSecret(file, "pw\n"));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(readText(file), "pw\n");
    ASSERT_FALSE(writeSecret(f.root / "fresh", ""));
    EXPECT_EQ(modeOf(f.root / "fresh"), 0600u);
    // A link planted in place of a run file is not written through.
    fs::create_symlink(f.root / "target", f.root / "planted");
    EXPECT_TRUE(writeSecret(f.root / "planted", "x"));
    EXPECT_FALSE(fs::exists(f.root / "target"));
}

TEST(ServicePaths, BinPathWantsAFile) {
    ServiceFolders f;
    writeText(f.install("sing-box"), "x");
    fs::create_directories(f.install("openvpn"));
    fs::create_directories(f.paths.installDir / "drivers");
    writeText(f.paths.installDir / "drivers/tool", "x");
    EXPECT_EQ(f.paths.binPath("sing-box"), f.install("sing-box"));
    EXPECT_FALSE(f.paths.binPath("openvpn"));  // a folder
    EXPECT_FALSE(f.paths.binPath("missing"));
    EXPECT_TRUE(f.paths.binPath("drivers/tool"));
    // openvpn falls back to the system's program, and to nothing when that is missing too.
    f.paths.systemOpenvpn = f.root / "system-openvpn";
    EXPECT_FALSE(f.paths.openvpnPath());
    writeText(f.paths.systemOpenvpn, "x");
    EXPECT_EQ(f.paths.openvpnPath(), f.paths.systemOpenvpn);
}

TEST(InstallFolderCheck, RefusesProgramsOthersCouldReplace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to other users";
    struct Case {
        const char* name;
        fs::perms folder;
        fs::perms file;
        uid_t folderOwner;
        bool refused;
    } cases[] = {
        {"root_only", fs::perms(0755), fs::perms(0755), 0, false},
        {"folder_group_writable", fs::perms(0775), fs::perms(0755), 0, true},
        {"folder_world_writable_sticky", fs::perms(01777), fs::perms(0755), 0, true},
        {"file_world_writable", fs::perms(0755), fs::perms(0757), 0, true},
        {"folder_owned_by_user", fs::perms(0755), fs::perms(0755), 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceFolders f;
        writeText(f.install("sing-box"), "x");
        fs::permissions(f.install("sing-box"), c.file);
        fs::permissions(f.paths.installDir, c.folder);
        ASSERT_EQ(::chown(f.paths.installDir.c_str(), c.folderOwner, 0), 0);
        Error err = writableByOthers(f.install("sing-box"));
        EXPECT_EQ(err.has_value(), c.refused) << err.value_or("");
    }
    EXPECT_FALSE(writableByOthers("/usr/sbin/openvpn"));
}

TEST(TunAdapter, ReadyWhenTheCloneDeviceOpens) {
    EXPECT_STREQ(TunAdapter::kName, "Harlix");
    Error missing = TunAdapter("/nonexistent/tun").ensure();
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->rfind("open /nonexistent/tun: ", 0), 0u);
    if (::access("/dev/net/tun", R_OK | W_OK) == 0) {
        EXPECT_FALSE(TunAdapter().ensure());
    }
}

TEST(RingBuffer, KeepsTheLastBytesFromALineStart) {
    struct Case {
        const char* name;
        std::vector<std::string> appends;
        std::string text;
    } cases[] = {
        {"fits", {"a\n", "b\n"}, "a\nb\n"},
        {"cut_line_dropped", {"first line\n", "second\n"}, "second\n"},  // 16 of 19 bytes kept
        {"no_line_feed_kept_raw", {"0123456789abcdefXYZ"}, "3456789abcdefXYZ"},
        {"only_line_feed_is_last_byte", {"0123456789abcdefghi\n"}, "456789abcdefghi\n"},
        {"cut_twice", {"xxxxxxxxxxxxxxx\n", "yy\n"}, "yy\n"},
    };
    for (const auto& c : cases) {
        RingBuffer tail(16);
        for (const auto& a : c.appends) tail.append(a);
        EXPECT_EQ(tail.String(), c.text) << c.name;
        EXPECT_LE(tail.size(), 16u);
    }
    RingBuffer tail(16);
    tail.append(std::string(40, 'z') + "\nq\n");
    tail.Reset();
    tail.append("new\n");
    EXPECT_EQ(tail.String(), "new\n");
}

TEST(PickPort, FallsBackToAFreePortWhenThePreferredIsHeld) {
    int free = pickPort(0);
    ASSERT_GT(free, 0);
    EXPECT_EQ(pickPort(free), free);
    UniqueFd held(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(free));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(held.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(held.get(), 1), 0);
    int other = pickPort(free);
    EXPECT_NE(other, free);
    EXPECT_GT(other, 0);
}

}  // namespace
}  // namespace harlix::service
