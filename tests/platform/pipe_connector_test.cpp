/*
 * Drives UnixPipeConnector over real Unix sockets, mostly against FakeUnixServer, which takes one
 * line and answers with the raw bytes a test chooses. The tests separate two results of exchange:
 * a text, which may be empty, and none, for a peer that can't be reached or doesn't finish in
 * time. Calls that could hang run through std::async, so that a wait with a limit can report them.
 */
#include "platform/pipe_connector.h"

#include "platform/fake_unix_server.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <vector>

namespace harlix::test {
namespace {

using namespace std::chrono_literals;
using Reply = FakeUnixServer::Reply;

TEST(UnixPipeConnector, ReadsTheFirstReplyLine) {
    struct Case {
        const char* name;
        // With nullopt the server closes the connection without writing.
        std::optional<Reply> reply;
        QString expected;
    };
    // The expected text is the first line without its surrounding blanks. A stream that ends
    // without a line feed still counts as a line, and the byte 0xFF, never valid in UTF-8, becomes
    // U+FFFD.
    const Case cases[] = {
        {"one line", Reply{"{\"ok\":true}\n"}, "{\"ok\":true}"},
        {"blanks around, bytes after the line feed", Reply{"  {\"ok\":true} \r\n{\"ok\":false}\n"},
         "{\"ok\":true}"},
        {"no line feed before the end", Reply{"{\"ok\":true}", true}, "{\"ok\":true}"},
        {"closed without a reply", std::nullopt, ""},
        {"malformed UTF-8 is replaced", Reply{"\xff{}\n"}, QString(QChar(0xFFFD)) + "{}"},
        {"line in pieces", Reply{std::string(200000, ' ') + "{}\n"}, "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = (dir / "pipe").string();
        FakeUnixServer server(path, [&](const std::string&) { return c.reply; });
        ASSERT_TRUE(server.listen());
        UnixPipeConnector pipe(QString::fromStdString(path));
        auto text = pipe.exchange(R"({"op":"hello"})", 10s);
        // Holds for the row closed without a reply too: a peer that took the request and then
        // closed gives an empty text, not none.
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.expected);
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].line, R"({"op":"hello"})");
    }
}

TEST(UnixPipeConnector, NoServerGivesNone) {
    TempDir dir;
    struct Case {
        const char* name;
        QString path;
    };
    // A Unix socket address on Linux has room for 108 bytes of path, so the 200-character name
    // can't fit.
    const Case cases[] = {
        {"missing socket", QString::fromStdString((dir / "pipe").string())},
        {"a folder", QString::fromStdString(dir.path().string())},
        {"path too long for a socket", QString::fromStdString((dir / std::string(200, 'p')).string())},
        {"empty path", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(UnixPipeConnector(c.path).exchange("{}", 5s).has_value());
    }
}

TEST(UnixPipeConnector, GivesUpOnASilentPeerAtTheLimit) {
    struct Case {
        const char* name;
        Reply reply;
    };
    // Neither row ends the stream by itself, so only the 300 ms limit can end the read. The 60 s
    // of silence doesn't hold up the test, because the server's sleep stops when the server is
    // closed.
    const Case cases[] = {
        {"nothing at all", Reply{"", false, 60s}},
        {"half a line", Reply{"{\"ok\":", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = (dir / "pipe").string();
        FakeUnixServer server(path, [&](const std::string&) { return std::optional<Reply>(c.reply); });
        ASSERT_TRUE(server.listen());
        UnixPipeConnector pipe(QString::fromStdString(path));
        auto began = std::chrono::steady_clock::now();
        auto result = std::async(std::launch::async, [&] { return pipe.exchange("{}", 300ms); });
        ASSERT_EQ(result.wait_for(20s), std::future_status::ready) << "the read never ended";
        EXPECT_FALSE(result.get().has_value());
        EXPECT_GE(std::chrono::steady_clock::now() - began, 300ms);
    }
}

// Every connection slot taken and none accepted: the socket's form of "all instances busy".
TEST(UnixPipeConnector, WaitsABoundedTimeForAFreeSlot) {
    TempDir dir;
    std::string path = (dir / "pipe").string();
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // A backlog of 0 still lets Linux queue a connection, so the loop below connects until one is
    // turned away.
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> waiting;
    for (int i = 0; i < 8; ++i) {
        // Non-blocking, so that a full queue fails at once with EAGAIN where a blocking connect
        // would wait.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // Stored before the connect, so the refused socket is closed at the end as well, and
        // nothing runs between the failed connect and the check of errno.
        waiting.push_back(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) break;
    }
    ASSERT_EQ(errno, EAGAIN) << "the queue did not fill";

    auto began = std::chrono::steady_clock::now();
    auto result = std::async(std::launch::async, [&] {
        return UnixPipeConnector(QString::fromStdString(path)).exchange("{}", 20s);
    });
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready) << "the connect never gave up";
    EXPECT_FALSE(result.get().has_value());
    auto took = std::chrono::steady_clock::now() - began;
    // The call may take 20 s in all, yet it must end between 2.9 s and 5 s: waiting for a slot has
    // a shorter bound of its own.
    EXPECT_GE(took, 2900ms);
    EXPECT_LT(took, 5s);
    for (int fd : waiting) ::close(fd);
    ::close(listener);
}

TEST(UnixPipeConnector, StopsReadingAtTheCapWhenNoLineEnds) {
    TempDir dir;
    std::string path = (dir / "pipe").string();
    // 9 MiB without a line feed, and the connection stays open afterwards.
    FakeUnixServer server(path, FakeUnixServer::answering(std::string(9 << 20, 'x')));
    ASSERT_TRUE(server.listen());
    UnixPipeConnector pipe(QString::fromStdString(path));
    auto result = std::async(std::launch::async, [&] { return pipe.exchange("{}", 20s); });
    ASSERT_EQ(result.wait_for(30s), std::future_status::ready) << "the read never ended";
    auto text = result.get();
    ASSERT_TRUE(text.has_value());
    // Reaching the cap gives the text read so far, not none. The size must lie from 8 MiB
    // (8388608) up to but not including the 9 MiB that were sent.
    EXPECT_GE(text->size(), 8 << 20);
    EXPECT_LT(text->size(), 9 << 20);
}

TEST(UnixPipeConnector, SendsALineLargerThanTheSocketBuffer) {
    TempDir dir;
    std::string path = (dir / "pipe").string();
    std::string received;
    FakeUnixServer server(path, [&](const std::string& line) {
        // Written on the server's thread before the reply goes out, and read here only after
        // exchange has returned.
        received = line;
        return std::optional<Reply>(Reply{"{}\n"});
    });
    ASSERT_TRUE(server.listen());
    // 4 MiB without a line feed. The server reads on until it meets one, so exchange has to add
    // it, and the sizes compared below leave it out.
    QByteArray big(4 << 20, 'a');
    auto text = UnixPipeConnector(QString::fromStdString(path)).exchange(big, 20s);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "{}");
    EXPECT_EQ(received.size(), static_cast<size_t>(big.size()));
}

TEST(UnixPipeConnector, DefaultPathFollowsTheEnvironment) {
    struct Case {
        const char* value;
        QString expected;
    };
    // An empty value gives the built-in path, not an empty one.
    const Case cases[] = {
        {"/tmp/x/HarlixTunnel", "/tmp/x/HarlixTunnel"},
        {"", "/run/harlix/HarlixTunnel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ScopedEnv env("HARLIX_PIPE", c.value);
        EXPECT_EQ(UnixPipeConnector::defaultPath(), c.expected);
    }
}

}  // namespace
}  // namespace harlix::test
