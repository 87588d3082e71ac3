#include "service/peer_check.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include "service_test_support.h"

namespace harlix::service {
namespace {

using namespace testing;
using namespace std::string_literals;

TEST(PeerCheck, FindsTheLoaderVariablesAnEnvironmentSets) {
    struct Case {
        const char* name;
        std::string environment;
        std::vector<std::string> found;
    } cases[] = {
        {"none", "PATH=/usr/bin\0HOME=/root\0"s, {}},
        {"empty", ""s, {}},
        {"preload", "PATH=/usr/bin\0LD_PRELOAD=/tmp/x.so\0"s, {"LD_PRELOAD"}},
        {"present_but_empty", "LD_PRELOAD=\0"s, {"LD_PRELOAD"}},
        {"last_without_nul", "A=1\0LD_LIBRARY_PATH=/tmp"s, {"LD_LIBRARY_PATH"}},
        {"all_three_in_table_order",
         "LD_AUDIT=a\0LD_LIBRARY_PATH=b\0LD_PRELOAD=c\0"s,
         {"LD_PRELOAD", "LD_LIBRARY_PATH", "LD_AUDIT"}},
        {"longer_name", "LD_PRELOADX=1\0XLD_PRELOAD=1\0LD_LIBRARY_PATHS=1\0"s, {}},
        {"name_without_value", "LD_PRELOAD\0"s, {}},
        {"inside_another_value", "FOO=LD_PRELOAD=/tmp/x.so\0"s, {}},
        {"lower_case", "ld_preload=/tmp/x.so\0"s, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(loaderVariablesIn(c.environment), c.found) << c.name;
}

TEST(PeerCheck, ReadsTheTracerFromTheStatus) {
    struct Case {
        const char* name;
        std::string status;
        std::optional<pid_t> tracer;
    } cases[] = {
        {"untraced", "Name:\tx\nState:\tS (sleeping)\nTracerPid:\t0\nUid:\t0\t0\t0\t0\n", 0},
        {"traced", "Name:\tx\nTracerPid:\t4711\nUid:\t0\n", 4711},
        {"last_line", "Name:\tx\nTracerPid:\t12", 12},
        {"missing", "Name:\tx\nPid:\t5\n", std::nullopt},
        {"not_a_number", "TracerPid:\tabc\n", std::nullopt},
        {"trailing_text", "TracerPid:\t12x\n", std::nullopt},
        {"other_key_with_the_name_inside", "XTracerPid:\t9\nTracerPid:\t3\n", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(tracerPidIn(c.status), c.tracer) << c.name;
}

// A child of this test that connects to a socket of ours, then waits until told or ends at once.
class ConnectingChild {
public:
    ConnectingChild(const std::string& path, bool stay) {
        int go[2];
        if (::pipe(go) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(go[1]);
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(1);
            char c;
            if (stay) (void)::read(go[0], &c, 1);
            ::_exit(0);
        }
        ::close(go[0]);
        go_ = go[1];
    }
    ~ConnectingChild() {
        ::close(go_);
        reap();
    }
    pid_t pid() const { return pid_; }
    void reap() {
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
};

TEST(PeerCheck, APeerThatEndedBeforeItsCheckEndedIsMarked) {
    harlix::test::TempDir dir;
    std::string path = (dir / "sock").string();
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener.get(), 4), 0);

    enum class End { Running, Exited, Reaped };
    struct Case {
        const char* name;
        End end;
    } cases[] = {{"running", End::Running}, {"exited_not_reaped", End::Exited}, {"reaped", End::Reaped}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectingChild child(path, c.end == End::Running);
        pid_t pid = child.pid();
        UniqueFd conn(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_TRUE(conn.valid());
        if (c.end == End::Exited) {
            siginfo_t info{};
            ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
        }
        if (c.end == End::Reaped) child.reap();
        std::string error;
        std::optional<PeerInfo> peer = SocketPeerCheck().peerOf(conn.get(), error);
        ASSERT_TRUE(peer) << error;
        EXPECT_EQ(peer->pid, pid);
        EXPECT_EQ(peer->uid, ::geteuid());
        EXPECT_EQ(peer->ended, c.end != End::Running);
        if (c.end == End::Running) {
            EXPECT_EQ(peer->image, fs::read_symlink("/proc/self/exe"));
            EXPECT_EQ(peer->processError, "");
            EXPECT_EQ(peer->tracerPid, 0);
            EXPECT_EQ(peer->loaderVariables, loaderVariablesIn(readText("/proc/self/environ")));
        }
    }
}

}  // namespace
}  // namespace harlix::service
