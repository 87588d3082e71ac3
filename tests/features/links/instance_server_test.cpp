/*
 * Exercises the socket through which a second launch reaches the running instance, with both ends
 * in one process. The server answers from the event loop of the test's thread, while clients block
 * on threads of their own, and a helper keeps the loop turning until they finish. A message is a
 * four-byte big-endian length and a JSON body; a message that is taken is answered with "k", and a
 * bad one is dropped by closing. On top of that, a claim on the path either becomes the server,
 * hands its request over, or, for a quit, finds that no instance runs.
 */
#include "features/links/instance_server.h"
#include "features/links/instance_claim.h"
#include "features/links/instance_message.h"
#include "features/links/instance_path.h"
#include "features/logs/log_buffer.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QtEndian>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace harlix {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until the future is ready: the clients block on their own threads.
template <typename T>
T served(std::future<T>& result) {
    // The client waits for an answer that only this thread's loop can produce, so blocking on the
    // future straight away would stall both sides.
    const bool done = test::pollUntil(
        [&] {
            QCoreApplication::processEvents();
            // A zero wait only looks at the future, which leaves the loop free to run between
            // looks.
            return result.wait_for(0ms) == std::future_status::ready;
        },
        10s, 1ms);
    EXPECT_TRUE(done) << "the client did not finish";
    return result.get();
}

// Raw bytes to the socket, then whatever the server answers until it closes (at most 5 s).
std::string exchange(const std::string& path, const QByteArray& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Writes at most the size of sun_path, including the closing zero.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return "<no connect>";
    }
    // Applies to each recv. When it runs out, recv fails and the function returns what it has read
    // so far.
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns writing to a socket the server has closed into an error return;
        // otherwise SIGPIPE would end the test process. send may also take only part of the bytes,
        // hence the loop.
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) break;  // the server dropped us early
        sent += n;
    }
    std::string answer;
    char buf[64];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return answer;
}

// The declared length is separate from the body so that a test can state a false one: framed({},
// 1048577) is the four bytes 00 10 00 01 and nothing after them.
QByteArray framed(const QByteArray& body, std::uint32_t declared) {
    QByteArray out(4, '\0');
    qToBigEndian(declared, out.data());
    return out + body;
}
QByteArray framed(const QByteArray& body) { return framed(body, static_cast<std::uint32_t>(body.size())); }

// The buffer is flushed first so that lines still waiting show up in its state.
QStringList warnings() {
    LogBuffer::current()->flushNow();
    QStringList out;
    for (const LogEntry& e : *LogBuffer::current()->state())
        if (e.level == LogLevel::warn) out.push_back(e.text);
    return out;
}

// lstat looks at the path itself and does not follow a symbolic link. The mask drops the file type
// and keeps the permission and special bits, so the result compares directly with 0700 or 0600.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class InstanceServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        // The log buffer is shared by the whole process, so lines from an earlier test have to go.
        LogBuffer::current()->clear();
    }
    // The "harlix" folder is not created by the fixture; listen has to make it, which is how its
    // mode can be checked.
    std::string path() const { return (dir / "harlix" / "instance").string(); }

    test::TempDir dir{"harlix-instance"};
    std::vector<LaunchRequest> taken;
    // Declared after taken, which its callback fills, so the server is destroyed first.
    InstanceServer server{[this](LaunchRequest r) { taken.push_back(std::move(r)); }};
};

TEST_F(InstanceServerTest, ListensPrivatelyAndTakesASecondLaunch) {
    const InstanceServer::Listened listened = server.listen(QString::fromStdString(path()), false);
    ASSERT_TRUE(listened.ok) << listened.why.toStdString();
    EXPECT_EQ(modeOf((dir / "harlix").string()), 0700u);
    EXPECT_EQ(modeOf(path()), 0600u);

    // The link holds percent escapes and the flag is set, so comparing the whole request shows
    // that both survive the trip.
    const LaunchRequest request{QStringLiteral("harlix://import?url=https%3A%2F%2Fa.example%2Fs"), true};
    auto handed = std::async(std::launch::async,
                             [&] { return handOverToInstance(QString::fromStdString(path()), request); });
    EXPECT_EQ(served(handed).outcome, HandOver::Outcome::taken);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], request);
}

TEST_F(InstanceServerTest, AFolderLeftOpenIsMadePrivateAgain) {
    // The mode is set with chmod afterwards because the one given at creation depends on the
    // umask.
    std::filesystem::create_directories(dir / "harlix");
    ::chmod((dir / "harlix").c_str(), 0755);
    ASSERT_TRUE(server.listen(QString::fromStdString(path()), false).ok);
    EXPECT_EQ(modeOf((dir / "harlix").string()), 0700u);
}

TEST_F(InstanceServerTest, RefusesAFolderThatIsNotTheUsersOwn) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"owned by another uid",
         [](const std::filesystem::path& f) {
             std::filesystem::create_directories(f);
             // Giving a folder to another user needs root on Linux; without it the case ends at
             // this assertion.
             ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
         },
         "belongs to uid 65534"},
        {"a symbolic link",
         [](const std::filesystem::path& f) {
             std::filesystem::create_directories(f.string() + "-target");
             // The link leads to a proper folder of the user's own, so a check that followed it
             // would find nothing to refuse.
             std::filesystem::create_directory_symlink(f.string() + "-target", f);
         },
         "symbolic link"},
        {"a file",
         [](const std::filesystem::path& f) {
             std::FILE* file = std::fopen(f.c_str(), "w");
             ASSERT_NE(file, nullptr);
             std::fclose(file);
         },
         "not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir here{"harlix-instance-case"};
        const std::filesystem::path folder = here / "harlix";
        c.make(folder);
        // Takes the socket's path and judges the folder that holds it. An empty result means the
        // folder can be used; otherwise it is the reason.
        const std::optional<QString> why =
            prepareInstanceFolder(QString::fromStdString((folder / "instance").string()));
        ASSERT_TRUE(why.has_value());
        EXPECT_NE(why->toStdString().find(c.reason), std::string::npos) << why->toStdString();
    }
}

TEST_F(InstanceServerTest, DropsBadMessagesWithAReasonAndGoesOn) {
    ASSERT_TRUE(server.listen(QString::fromStdString(path()), false).ok);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;  // the warning; empty for a message that is taken
    };
    // One byte more than the limit.
    const QByteArray big(static_cast<qsizetype>(kMaxHandoverBytes) + 1, 'x');
    // The last case sits exactly on the limit: the JSON around the text takes 9 characters before
    // it and 2 after, so 1048576 - 11 letters make a body of 1048576 bytes. The second case sends
    // only the header, which shows that the declared length alone is enough for a refusal.
    const std::vector<Case> cases = {
        {"over 1 MiB declared", framed(big), "more than 1048576"},
        {"over 1 MiB declared, nothing sent", framed({}, kMaxHandoverBytes + 1), "more than 1048576"},
        {"not JSON", framed("{\"link\": "), "not a JSON object"},
        {"a JSON array", framed("[\"harlix://import\"]"), "not a JSON object"},
        {"link of the wrong type", framed(R"({"link": 7})"), "\"link\" is not a text"},
        {"quickConnect of the wrong type", framed(R"({"quickConnect": "yes"})"),
         "\"quickConnect\" is not a boolean"},
        {"method of the wrong type", framed(R"({"method": ["quit"]})"), "\"method\" is not a text"},
        {"exactly 1 MiB", framed(R"({"link":")" + QByteArray(kMaxHandoverBytes - 11, 'a') + R"("})"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogBuffer::current()->clear();
        taken.clear();
        auto answer = std::async(std::launch::async, [&] { return exchange(path(), c.bytes); });
        const std::string got = served(answer);
        // An empty reason marks the message that must be taken.
        if (*c.reason == 0) {
            EXPECT_EQ(got, "k");
            ASSERT_EQ(taken.size(), 1u);
            EXPECT_EQ(taken[0].link->size(), static_cast<qsizetype>(kMaxHandoverBytes - 11));
        } else {
            // An empty answer also shows that the connection was made, since exchange returns "<no
            // connect>" otherwise.
            EXPECT_EQ(got, "") << "dropped without an answer";
            EXPECT_TRUE(taken.empty());
            const QStringList logged = warnings();
            // Exactly one warning per dropped message; the log was cleared at the start of the
            // case.
            ASSERT_EQ(logged.size(), 1) << logged.join(u'\n').toStdString();
            EXPECT_NE(logged[0].toStdString().find(c.reason), std::string::npos) << logged[0].toStdString();
        }
        // The server goes on.
        auto next = std::async(std::launch::async, [&] {
            return handOverToInstance(QString::fromStdString(path()), {QStringLiteral("ss://x"), false});
        });
        EXPECT_EQ(served(next).outcome, HandOver::Outcome::taken);
    }
}

TEST_F(InstanceServerTest, AClaimBecomesTheInstanceOrHandsOver) {
    const QString at = QString::fromStdString(path());
    std::vector<LaunchRequest> first;
    // The claim owns the server, so it has to stay in scope while the second launch connects.
    InstanceClaim running = claimInstance(at, {}, [&](LaunchRequest r) { first.push_back(std::move(r)); });
    ASSERT_TRUE(running.server) << running.error.toStdString();
    EXPECT_FALSE(running.handedOver);

    const LaunchRequest second{QStringLiteral("vless://u@h:1#n"), false};
    auto claimed = std::async(std::launch::async, [&] {
        // Runs on its own thread because it blocks until the first instance, served by this
        // thread's loop, has answered.
        InstanceClaim c = claimInstance(at, second, [](LaunchRequest) {});
        return std::pair{c.handedOver, c.server != nullptr};
    });
    EXPECT_EQ(served(claimed), (std::pair{true, false}));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], second);
}

// What the instance hears, in order: the arguments ("args:" and the link) and the methods.
TEST_F(InstanceServerTest, ASecondLaunchCallsActivatedAfterItsArgumentsAndAQuitCallsQuit) {
    std::vector<std::string> heard;
    // A request without a link is recorded as plain "args:", which keeps it apart from no call at
    // all.
    InstanceServer instance{
        [&](LaunchRequest r) { heard.push_back("args:" + r.link.value_or("").toStdString()); }};
    ASSERT_TRUE(instance.listen(QString::fromStdString(path()), false).ok);
    auto hand = [&](const LaunchRequest& r) {
        auto handed = std::async(std::launch::async,
                                 [&] { return handOverToInstance(QString::fromStdString(path()), r); });
        return served(handed).outcome;
    };

    // Before the window is up, methods are taken and dropped; the arguments still arrive.
    EXPECT_EQ(hand({QStringLiteral("ss://early"), false}), HandOver::Outcome::taken);
    EXPECT_EQ(heard, (std::vector<std::string>{"args:ss://early"}));

    heard.clear();
    // From here on methods are delivered; those that came earlier are not replayed.
    instance.setMethodHandler([&](QString method) { heard.push_back(method.toStdString()); });
    struct Case {
        const char* name;
        LaunchRequest request;
        std::vector<std::string> expected;
    };
    // The third field of a request marks a quit. A launch sends its arguments first and
    // "activated" second, while a quit sends its method alone.
    const std::vector<Case> cases = {
        {"a bare second launch", {}, {"args:", "activated"}},
        {"a link", {QStringLiteral("ss://x"), true}, {"args:ss://x", "activated"}},
        {"--quit hands over no arguments", {std::nullopt, false, true}, {"quit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        EXPECT_EQ(hand(c.request), HandOver::Outcome::taken);
        EXPECT_EQ(heard, c.expected);
    }

    // Another method reaches the handler, which ignores it; none named calls nothing.
    heard.clear();
    auto raw =
        std::async(std::launch::async, [&] { return exchange(path(), framed(R"({"method": "hello"})")); });
    EXPECT_EQ(served(raw), "k");
    auto none = std::async(std::launch::async, [&] { return exchange(path(), framed(R"({})")); });
    EXPECT_EQ(served(none), "k");
    // The first message gives "args:" and "hello", the second only "args:", so a message with no
    // link still reports its arguments.
    EXPECT_EQ(heard, (std::vector<std::string>{"args:", "hello", "args:"}));
}

TEST_F(InstanceServerTest, AQuitNeverBecomesTheInstance) {
    const QString at = QString::fromStdString(path());
    const LaunchRequest quit{std::nullopt, false, true};
    InstanceClaim alone = claimInstance(at, quit, [](LaunchRequest) {});
    // With nobody listening, a quit has nothing to do: it is neither handed over nor turned into a
    // server.
    EXPECT_TRUE(alone.noneRuns);
    EXPECT_FALSE(alone.handedOver);
    EXPECT_EQ(alone.server, nullptr);
    EXPECT_FALSE(std::filesystem::exists(path())) << "a quit left a socket behind";

    std::vector<std::string> methods;
    InstanceClaim running = claimInstance(at, {}, [](LaunchRequest) {});
    ASSERT_TRUE(running.server) << running.error.toStdString();
    running.server->setMethodHandler([&](QString m) { methods.push_back(m.toStdString()); });
    auto claimed = std::async(std::launch::async, [&] {
        InstanceClaim c = claimInstance(at, quit, [](LaunchRequest) {});
        return std::tuple{c.handedOver, c.noneRuns, c.server != nullptr};
    });
    // Once an instance runs, the same quit counts as handed over, and noneRuns is false.
    EXPECT_EQ(served(claimed), (std::tuple{true, false, false}));
    EXPECT_EQ(methods, (std::vector<std::string>{"quit"}));
}

TEST_F(InstanceServerTest, AClaimReplacesASocketLeftByACrash) {
    // bind does not create missing folders, so the socket's folder has to exist first.
    std::filesystem::create_directories(dir / "harlix");
    // Bound and closed without unlinking, as a killed instance leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path().c_str());
    // bind creates the socket file and close leaves it there. Nothing listens on it, so a
    // connection is refused although the path exists, and the claim has to tell this from a
    // running instance.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);

    InstanceClaim claim = claimInstance(QString::fromStdString(path()), {}, [](LaunchRequest) {});
    ASSERT_TRUE(claim.server) << claim.error.toStdString();
    // A handover that succeeds proves that the new server really listens at the old path, not
    // merely that the claim returned one.
    auto handed = std::async(std::launch::async, [&] {
        return handOverToInstance(QString::fromStdString(path()), {std::nullopt, true});
    });
    EXPECT_EQ(served(handed).outcome, HandOver::Outcome::taken);
}

TEST(InstanceSocketPath, RuntimeFolderElseTheTemporaryFolderOfTheUser) {
    test::TempDir runtime{"harlix-runtime"};
    struct Case {
        const char* name;
        std::optional<std::string> xdg;
        std::optional<std::string> tmp;
        std::string expected;
    };
    const std::string uid = std::to_string(::geteuid());
    // Under a temporary folder the name carries the user's id, since users may share that folder;
    // under the runtime folder it does not. "/var/tmp/" with a trailing slash must give the same
    // path as without. A runtime folder that is set but does not exist is passed over, and with
    // neither variable the path falls back to /tmp.
    const std::vector<Case> cases = {
        {"runtime folder", runtime.path().string(), "/var/tmp", runtime.path().string() + "/harlix/instance"},
        {"no runtime folder", std::nullopt, "/var/tmp/", "/var/tmp/harlix-" + uid + "/instance"},
        {"runtime folder missing", "/nonexistent/run", "/var/tmp", "/var/tmp/harlix-" + uid + "/instance"},
        {"neither", std::nullopt, std::nullopt, "/tmp/harlix-" + uid + "/instance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty variable counts as unset.
        test::ScopedEnv xdg{"XDG_RUNTIME_DIR", c.xdg.value_or("")};
        test::ScopedEnv tmp{"TMPDIR", c.tmp.value_or("")};
        EXPECT_EQ(instanceSocketPath().toStdString(), c.expected);
    }
}

}  // namespace
}  // namespace harlix
