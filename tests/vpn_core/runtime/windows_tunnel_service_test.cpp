#include "vpn_core/runtime/windows_tunnel_service.h"

#include "platform/fake_unix_server.h"
#include "support/qt_app.h"
#include "tunnel_service_fixture.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

namespace harlix::test {
namespace {

using namespace std::chrono_literals;
using Reply = FakeUnixServer::Reply;

// A stand-in document the service accepts: one TUN inbound (the fixture gives the stand-in a log
// line for the status tail).
QString standinDocument() {
    Json doc = {{"inbounds", Json::array({{{"type", "tun"}, {"tag", "tun-in"}}})},
                {"outbounds", Json::array({{{"type", "direct"}, {"tag", "direct"}}})}};
    return dumpJson(doc);
}

// The first line of an HTTP GET on loopback, with a bearer secret when one is given.
std::string httpStatusLine(int port, const std::string& path, const std::string& secret) {
    // Gives an empty string when the connection or the send fails, so callers compare the result
    // with a full status line.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Without a receive limit, a peer that accepts and then stays silent would hang the test;
    // after 5 s recv fails and the loop ends.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        if (!secret.empty()) request += "Authorization: Bearer " + secret + "\r\n";
        request += "\r\n";
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return; otherwise
        // SIGPIPE would end the test program.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buf[4096];
            ssize_t n;
            // The status line may arrive in pieces, so reading goes on until a line end is seen.
            // The search comes first, so that no further recv can block once the line is complete.
            while (reply.find("\r\n") == std::string::npos && (n = ::recv(fd, buf, sizeof buf, 0)) > 0)
                reply.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return reply.substr(0, reply.find("\r\n"));
}

// Awaits a task and notes its label when it is done, to see the order in which answers came.
template <typename T>
QCoro::Task<T> noting(QCoro::Task<T> task, std::shared_ptr<std::vector<std::string>> order,
                      std::string label) {
    // The parameters are taken by value because the coroutine outlives the call that created it,
    // and references to the caller's temporaries would dangle after the first suspension.
    auto result = co_await task;
    order->push_back(label);
    co_return result;
}

// After a successful start command, hello can poll for about 60 x 50 ms = 3 s. The limit of 2 s on
// the service tool is what ends the systemctl script that hangs in a test below.
TunnelServiceLimits quickLimits() {
    TunnelServiceLimits limits;
    limits.startReply = 20s;
    limits.otherReply = 10s;
    limits.serviceTool = 2s;
    limits.helloPause = 50ms;
    limits.helloTries = 60;
    return limits;
}

// A client wired to the folders' socket, a fake systemctl and a fake pkexec in the temporary
// folder; the scripts note their arguments in <name>.calls.
class TunnelServiceTest : public ::testing::Test {
protected:
    // Both scripts fail by default, so a test that needs the service started or elevation granted
    // has to say so. The Qt application comes first because the clients depend on its event loop.
    TunnelServiceTest() {
        qtApp();
        folders.setStandinControls(R"({"log_lines":["standin says hello"]})");
        systemctl = folders.root() / "systemctl";
        pkexec = folders.root() / "pkexec";
        setSystemctl("exit 1\n");
        setPkexec("exit 126\n");
    }

    // The arguments are noted before the body runs, so a call is recorded even if the body exits
    // at once or hangs. Replacing the script does not clear the record, which keeps growing
    // through a test.
    void setSystemctl(const std::string& body) {
        writeScript(systemctl, "echo \"$@\" >>'" + systemctl.string() + ".calls'\n" + body);
    }
    // The body exec "$@" stands for a granted prompt: it runs the requested command as the current
    // user.
    void setPkexec(const std::string& body) {
        writeScript(pkexec, "echo \"$@\" >>'" + pkexec.string() + ".calls'\n" + body);
    }
    // Empty if the script was never run, because reading a missing file gives an empty string.
    std::string calls(const fs::path& script) const { return readText(script.string() + ".calls"); }

    // Each call makes a client with no stored hello reading. An empty pipe argument means the
    // socket of the real service in the temporary folders.
    std::unique_ptr<WindowsTunnelService> client(TunnelServiceLimits limits = quickLimits(),
                                                 const std::string& pipe = "") {
        WindowsTunnelService::Platform platform;
        platform.pipe = std::make_shared<UnixPipeConnector>(
            QString::fromStdString(pipe.empty() ? folders.pipePath() : pipe));
        platform.control =
            std::make_shared<SystemctlServiceControl>(QString::fromStdString(systemctl.string()));
        platform.elevation = std::make_shared<PkexecElevation>(QString::fromStdString(pkexec.string()));
        platform.appFolder = appFolder;
        platform.environment = environment;
        return std::make_unique<WindowsTunnelService>(std::move(platform), limits);
    }

    TunnelServiceFolders folders;
    fs::path systemctl;
    fs::path pkexec;
    // Together with the empty environment below, this folder is outside the program folders, so
    // repair does nothing unless a test changes both.
    QString appFolder = QStringLiteral("/home/user/Harlix");
    QProcessEnvironment environment;
};

// Whether OpenVPN is installed differs between machines, so tests derive their expectation from
// this or skip a row.
bool hasOpenVpnProgram() { return fs::exists("/usr/sbin/openvpn"); }

// The first reading is kept inside the client. Only hello(true) goes back to the service, and a
// refresh that fails returns nothing without discarding what was stored.
TEST_F(TunnelServiceTest, HelloReadsTheEnginesAndKeepsTheReading) {
    ASSERT_TRUE(folders.startService());
    auto svc = client();
    auto first = await(svc->hello());
    ASSERT_TRUE(first.has_value());
    std::map<QString, bool> expected{{"singbox", true}, {"openvpn", hasOpenVpnProgram()}};
    EXPECT_EQ(first->features, expected);
    EXPECT_EQ(first->hasOpenVpn(), hasOpenVpnProgram());

    // Without the service the stored reading still answers; a refresh asks and finds nobody.
    folders.stopService();
    auto stored = await(svc->hello());
    EXPECT_EQ(stored, first);
    // No systemctl call means the stored answer was given without even trying to reach the
    // service.
    EXPECT_EQ(calls(systemctl), "");
    EXPECT_FALSE(await(svc->hello(true)).has_value());
    EXPECT_EQ(calls(systemctl), "start HarlixTunnel.service\n");
    // The failed refresh leaves the earlier reading in place.
    EXPECT_EQ(await(svc->hello()), first);
}

// Takes one engine through its whole life: start, controller reachable, log visible in the status,
// stop, and port closed again.
TEST_F(TunnelServiceTest, StartsTheStandinReportsItsStatusAndStops) {
    ASSERT_TRUE(folders.startService());
    auto svc = client();
    auto started = await(svc->start(standinDocument(), "singbox", std::nullopt, QStringLiteral("s3cret")));
    ASSERT_TRUE(started.ok) << started.error.value_or("").toStdString() << " "
                            << started.detail.value_or("").toStdString();
    EXPECT_FALSE(started.error.has_value());
    ASSERT_TRUE(started.port.has_value());
    ASSERT_GT(*started.port, 0);
    // The port is the started engine's controller, guarded by the secret we gave.
    ASSERT_TRUE(waitForLoopbackPort(*started.port, 5s));
    EXPECT_EQ(httpStatusLine(*started.port, "/version", "s3cret"), "HTTP/1.1 200 OK");
    EXPECT_NE(httpStatusLine(*started.port, "/version", "wrong"), "HTTP/1.1 200 OK");

    // Declared outside the lambda so that the reading which ended the polling can still be checked
    // afterwards. Polling is needed because the engine's log line may reach the status later than
    // the start reply.
    std::optional<ServiceStatus> status;
    ASSERT_TRUE(pollUntil(
        [&] {
            status = await(svc->status());
            return status && status->log.contains("standin says hello");
        },
        10s));
    EXPECT_TRUE(status->running);

    auto stopped = await(svc->stop());
    EXPECT_EQ(stopped, (ServiceReply{true, std::nullopt, std::nullopt, std::nullopt}));
    auto after = await(svc->status());
    ASSERT_TRUE(after.has_value());
    EXPECT_FALSE(after->running);
    // Here the wait is expected to run out: nothing may answer on the old port during 200 ms.
    EXPECT_FALSE(waitForLoopbackPort(*started.port, 200ms));
}

TEST_F(TunnelServiceTest, ARefusedStartCarriesTheServicesCodeAndDetail) {
    ASSERT_TRUE(folders.startService());
    auto svc = client();
    struct Case {
        const char* name;
        QString config;
        QString engine;
        QString error;
        // An empty part matches any text, so those rows only ask that some detail is present.
        QString detailPart;
    };
    const Case cases[] = {
        {"not JSON", "{", "singbox", "errCoreLaunchFailed", ""},
        {"an inbound besides TUN", R"({"inbounds":[{"type":"mixed","tag":"m"}]})", "singbox",
         "errCoreLaunchFailed", "inbound"},
        {"OpenVPN profile without a server", "client\ndev tun\n", "openvpn", "openVpnBadProfile", ""},
    };
    // All rows share one client and one service, so a refusal must also leave both able to take
    // the next start.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The service looks for its OpenVPN program before it reads the profile.
        if (c.engine == "openvpn" && !hasOpenVpnProgram()) continue;
        auto reply = await(svc->start(c.config, c.engine));
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.error, c.error);
        ASSERT_TRUE(reply.detail.has_value());
        EXPECT_TRUE(reply.detail->contains(c.detailPart)) << reply.detail->toStdString();
        EXPECT_FALSE(reply.port.has_value());
    }
}

TEST_F(TunnelServiceTest, AStartBeyondTheServicesLineLimitHasNoReply) {
    ASSERT_TRUE(folders.startService());
    auto svc = client();
    // 3.2 MB of configuration is over 4 MiB once in base64.
    QString config = QString(3200000, QLatin1Char('x'));
    // 3,200,000 bytes become 4,266,668 in base64, past the limit of 4,194,304. The client sees no
    // answer, not a refusal with a code.
    EXPECT_EQ(await(svc->start(config, "singbox")), ServiceReply::noReply());
    // The service is still there for the next request.
    EXPECT_TRUE(await(svc->hello(true)).has_value());
}

// Five requests are issued back to back before any is awaited, so the order of the answers has to
// come from the client's own queue.
TEST_F(TunnelServiceTest, StartsAndStopsAnswerInIssueOrder) {
    ASSERT_TRUE(folders.startService());
    auto svc = client();
    auto order = std::make_shared<std::vector<std::string>>();
    auto start1 = noting(svc->start(standinDocument(), "singbox"), order, "start1");
    auto stop1 = noting(svc->stop(), order, "stop1");
    auto start2 = noting(svc->start(standinDocument(), "singbox"), order, "start2");
    auto stop2 = noting(svc->stop(), order, "stop2");
    auto start3 = noting(svc->start(standinDocument(), "singbox"), order, "start3");
    // The last request is awaited first on purpose: if the order depended on who is awaited,
    // start3 would not come last in the list.
    EXPECT_TRUE(await(std::move(start3)).ok);
    EXPECT_TRUE(await(std::move(start1)).ok);
    EXPECT_TRUE(await(std::move(stop1)).ok);
    EXPECT_TRUE(await(std::move(start2)).ok);
    EXPECT_TRUE(await(std::move(stop2)).ok);
    EXPECT_EQ(*order, (std::vector<std::string>{"start1", "stop1", "start2", "stop2", "start3"}));
    // Had any stop overtaken the last start, nothing would run now.
    auto status = await(svc->status());
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->running);
    EXPECT_TRUE(await(svc->stop()).ok);
}

// The service stands in for a slow start: the stop behind it goes out only after the start's
// reply (or its time-out); hellos and status requests go out at once.
TEST_F(TunnelServiceTest, OrderedRequestsWaitForTheEarlierAnswerOthersDoNot) {
    struct Case {
        const char* name;
        // The shorter of these two decides when the stop may leave: either the fake service
        // answers the start, or the client gives up on it.
        std::chrono::milliseconds startSilence;
        std::chrono::milliseconds startLimit;
        ServiceReply startReply;
    };
    const Case cases[] = {
        {"start answered", 600ms, 20s, ServiceReply{true, 7, std::nullopt, std::nullopt}},
        {"start timed out", 3000ms, 600ms, ServiceReply::noReply()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = (dir / "pipe").string();
        // Chooses the reply by operation, and only the start is delayed. The lambda refers to the
        // current row, which outlives the server declared inside the loop.
        FakeUnixServer server(path, [&](const std::string& line) {
            std::string op = Json::parse(line).value("op", "");
            if (op == "start")
                return std::optional<Reply>(Reply{"{\"ok\":true,\"port\":7}\n", false, c.startSilence});
            if (op == "hello")
                return std::optional<Reply>(Reply{"{\"ok\":true,\"features\":{\"singbox\":true}}\n"});
            return std::optional<Reply>(Reply{"{\"ok\":true,\"running\":false}\n"});
        });
        ASSERT_TRUE(server.listen());
        auto limits = quickLimits();
        limits.startReply = c.startLimit;
        auto svc = client(limits, path);
        // All four are issued before the first await, so they are pending together. Awaiting one
        // after another would hide whether the client holds any of them back.
        auto start = svc->start("{}", "singbox");
        auto stop = svc->stop();
        auto status = svc->status();
        auto hello = svc->hello();
        EXPECT_TRUE(await(std::move(hello)).has_value());
        EXPECT_TRUE(await(std::move(status)).has_value());
        EXPECT_EQ(await(std::move(start)), c.startReply);
        EXPECT_TRUE(await(std::move(stop)).ok);

        std::map<std::string, FakeUnixServer::Request> byOp;
        // Each operation is sent once, so its name is enough as a key, and the size check below
        // shows that all four reached the server.
        for (const auto& r : server.requests()) byOp[Json::parse(r.line).value("op", "")] = r;
        ASSERT_EQ(byOp.size(), 4u);
        const auto startArrived = byOp["start"].arrived, startAnswered = byOp["start"].answered;
        EXPECT_LT(byOp["hello"].arrived, startAnswered);
        EXPECT_LT(byOp["status"].arrived, startAnswered);
        // Both rows give 600 ms here: min(600 ms, 20 s) and min(3000 ms, 600 ms). The 50 ms taken
        // off is slack for timing between client and server.
        EXPECT_GE(byOp["stop"].arrived - startArrived, std::min(c.startSilence, c.startLimit) - 50ms);
        if (c.startSilence < c.startLimit)
            EXPECT_GE(byOp["stop"].arrived, startAnswered);
        else
            EXPECT_LT(byOp["stop"].arrived, startAnswered);  // the service is still at the start
    }
}

TEST_F(TunnelServiceTest, ASilentServiceTimesOutAsNoReply) {
    TempDir dir;
    std::string path = (dir / "pipe").string();
    // The 60 s silence is far beyond both client limits, so only the client's own timers can end
    // these requests.
    FakeUnixServer server(path, [](const std::string&) {
        return std::optional<Reply>(Reply{"", false, 60s});
    });
    ASSERT_TRUE(server.listen());
    auto limits = quickLimits();
    limits.startReply = 400ms;
    limits.otherReply = 200ms;
    auto svc = client(limits, path);
    // Collects only what is logged while it lives, so it has to exist before the first request.
    ConsoleLines console;

    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(await(svc->start("{}", "singbox")), ServiceReply::noReply());
    EXPECT_GE(std::chrono::steady_clock::now() - began, 400ms);
    EXPECT_EQ(await(svc->stop()), ServiceReply::noReply());
    EXPECT_FALSE(await(svc->status()).has_value());
    EXPECT_TRUE(console.contains("[winsvc] start failed: timed out after 400 ms"))
        << console.lines().join("\n").toStdString();
    EXPECT_TRUE(console.contains("[winsvc] stop failed: timed out after 200 ms"));
    EXPECT_TRUE(console.contains("[winsvc] status failed: timed out after 200 ms"));
}

// Every row ends in the same no-reply result; what differs is the console. A closed connection or
// an empty line passes without the message, while text that is no JSON object is reported.
TEST_F(TunnelServiceTest, RepliesThatAreNoAnswer) {
    struct Case {
        const char* name;
        std::optional<Reply> reply;
        bool consoleLine;
    };
    const Case cases[] = {
        {"closed without a reply", std::nullopt, false},
        {"empty line", Reply{"\n"}, false},
        {"not JSON", Reply{"ok\n"}, true},
        {"a JSON array", Reply{"[true]\n"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = (dir / "pipe").string();
        FakeUnixServer server(path, [&](const std::string&) { return c.reply; });
        ASSERT_TRUE(server.listen());
        auto svc = client(quickLimits(), path);
        // Made anew for each row, so a message from an earlier row cannot satisfy or break this
        // one.
        ConsoleLines console;
        EXPECT_EQ(await(svc->start("{}", "singbox")), ServiceReply::noReply());
        EXPECT_EQ(await(svc->stop()), ServiceReply::noReply());
        EXPECT_FALSE(await(svc->status()).has_value());
        EXPECT_EQ(console.contains("[winsvc] start failed: the reply is not a JSON object"), c.consoleLine);
    }
}

TEST_F(TunnelServiceTest, WithoutAServiceEveryRequestHasItsNoReplyResult) {
    // startService is not called, so nothing listens on the socket this client uses.
    auto svc = client();
    EXPECT_EQ(await(svc->start(standinDocument(), "singbox")), ServiceReply::noReply());
    EXPECT_EQ(await(svc->stop()), ServiceReply::noReply());
    EXPECT_FALSE(await(svc->status()).has_value());
    EXPECT_EQ(calls(systemctl), "");  // only hello tries to start the service
    EXPECT_FALSE(await(svc->hello()).has_value());
    EXPECT_EQ(calls(systemctl), "start HarlixTunnel.service\n");
}

TEST_F(TunnelServiceTest, HelloStartsTheServiceAndPollsForIt) {
    struct Case {
        const char* name;
        // The start line launches the real service in the background and returns at once, so its
        // socket may appear only after systemctl has ended; hello has to poll for it. A failing
        // exit whose output names error 1056 counts as started.
        std::string systemctlBody;
        bool answers;
    };
    const Case cases[] = {
        {"started", folders.backgroundStartLine() + "exit 0\n", true},
        {"already running (1056)", folders.backgroundStartLine() + "echo 'error 1056'\nexit 1\n", true},
        {"refused", "echo 'Access denied' >&2\nexit 4\n", false},
        {"hangs past its limit", "exec sleep 30\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSystemctl(c.systemctlBody);
        // A fresh client for each row, since a stored reading would answer hello without running
        // systemctl.
        auto svc = client();
        auto began = std::chrono::steady_clock::now();
        auto reading = await(svc->hello());
        auto took = std::chrono::steady_clock::now() - began;
        EXPECT_EQ(reading.has_value(), c.answers);
        if (c.answers) {
            EXPECT_EQ(reading->features.at("singbox"), true);
        }
        // A tool that hangs is given up at its limit; a failed start means no polling at all.
        EXPECT_LT(took, 5s);
        // A service left running would answer the next row's hello directly, and that row's script
        // would never be used.
        folders.stopService();
    }
}

TEST_F(TunnelServiceTest, PollingAfterAStartIsBounded) {
    // The service starts but never answers hello: it closes every connection without a reply.
    TempDir dir;
    std::string path = (dir / "pipe").string();
    FakeUnixServer server(path, [](const std::string&) { return std::optional<Reply>(); });
    ASSERT_TRUE(server.listen());
    // Only reports success; the fake server is listening already, so the first hello connects as
    // well.
    setSystemctl("exit 0\n");
    auto limits = quickLimits();
    limits.helloTries = 5;
    limits.helloPause = 40ms;
    auto svc = client(limits, path);
    auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(await(svc->hello()).has_value());
    // A pause goes with each of the five tries, so at least 5 x 40 ms = 200 ms must pass.
    EXPECT_GE(std::chrono::steady_clock::now() - began, 5 * 40ms);
    // One connection for the hello before the start command and one for each of the five tries
    // after it.
    EXPECT_EQ(server.connections(), 1 + 5);
}

TEST_F(TunnelServiceTest, AHelloWithoutOkIsNoReading) {
    struct Case {
        const char* name;
        std::string reply;
        // Unset means no reading at all, while an empty map means a valid reading that names no
        // engines. Only the JSON value true switches a feature on, so "openvpn":1 reads as false.
        std::optional<std::map<QString, bool>> features;
    };
    const Case cases[] = {
        {"refused caller",
         R"({"ok":false,"error":"errCoreLaunchFailed","detail":"caller not trusted","running":false})",
         std::nullopt},
        {"features of mixed types",
         R"({"ok":true,"version":"1.4.5","features":{"openvpn":1,"singbox":true,"x":false}})",
         std::map<QString, bool>{{"openvpn", false}, {"singbox", true}, {"x", false}}},
        {"features not an object", R"({"ok":true,"features":[1]})", std::map<QString, bool>{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = (dir / "pipe").string();
        FakeUnixServer server(path, FakeUnixServer::answering(c.reply + "\n"));
        ASSERT_TRUE(server.listen());
        auto svc = client(quickLimits(), path);
        auto reading = await(svc->hello());
        // Has to stop the test on a mismatch, because the map is dereferenced below whenever there
        // is a reading.
        ASSERT_EQ(reading.has_value(), c.features.has_value());
        if (reading) {
            EXPECT_EQ(reading->features, *c.features);
        }
        // A service that answers is never started, whatever its answer.
        EXPECT_EQ(calls(systemctl), "");
    }
}

TEST_F(TunnelServiceTest, TheStartRequestOnTheWire) {
    TempDir dir;
    std::string path = (dir / "pipe").string();
    FakeUnixServer server(path, FakeUnixServer::answering("{\"ok\":true}\n"));
    ASSERT_TRUE(server.listen());
    auto svc = client(quickLimits(), path);
    // The accented letter shows that the text is turned into UTF-8 before base64; with plain ASCII
    // another encoding could pass unnoticed.
    const QString config = QStringLiteral("remote h\u00e9 1194\n");
    // A null QString is still a given password and is sent as "", whereas nullopt leaves the
    // secret key out.
    EXPECT_TRUE(await(svc->start(config, "openvpn", QString(), std::nullopt)).ok);
    ASSERT_EQ(server.requests().size(), 1u);
    // Compared as one string, so the order of the keys and the absence of spaces are fixed too.
    const std::string expected =
        R"({"op":"start","engine":"openvpn","config":")" + config.toUtf8().toBase64().toStdString() +
        R"(","mgmtPassword":"","clientPid":)" + std::to_string(QCoreApplication::applicationPid()) + "}";
    EXPECT_EQ(server.requests()[0].line, expected);
}

TEST_F(TunnelServiceTest, RepairReinstallsThroughElevationThenSaysHello) {
    // The app lives under the Program Files folder; its harlix-service stands for the install
    // step, which here starts the real service in the background.
    const fs::path programFiles = folders.root() / "programs";
    const fs::path app = programFiles / "Harlix";
    fs::create_directories(app);
    // Writes its arguments to "installed" before starting the service, so the test can see that it
    // was run with "install" and nothing else.
    writeScript(app / "harlix-service", "echo \"$@\" >'" + (folders.root() / "installed").string() + "'\n" +
                                            folders.backgroundStartLine());
    // The folder, the environment and the pkexec script are all set before client(), because the
    // client works on copies of the first two.
    environment.insert("ProgramFiles", QString::fromStdString(programFiles.string()));
    appFolder = QString::fromStdString(app.string());
    setPkexec("exec \"$@\"\n");

    auto svc = client();
    auto reading = await(svc->repair());
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->features.at("singbox"), true);
    EXPECT_EQ(calls(pkexec), (app / "harlix-service").string() + " install\n");
    EXPECT_EQ(readText(folders.root() / "installed"), "install\n");
    // The reading is stored as a refresh would store it.
    folders.stopService();
    // The service is gone by now, so this answer can only come from what repair stored.
    EXPECT_EQ(await(svc->hello()), reading);
}

TEST_F(TunnelServiceTest, RepairDoesNothingWhenItCannotHelp) {
    const fs::path programFiles = folders.root() / "programs";
    const fs::path app = programFiles / "Harlix";
    fs::create_directories(app);
    struct Case {
        const char* name;
        bool underProgramFiles;
        bool serviceProgram;
        std::string pkexecBody;
        // False for rows where repair has to give up before any prompt, true where the prompt
        // appears and fails.
        bool elevationAsked;
    };
    const Case cases[] = {
        {"outside Program Files", false, true, "exec \"$@\"\n", false},
        {"no service program", true, false, "exec \"$@\"\n", false},
        {"prompt dismissed", true, true, "exit 126\n", true},
        {"not authorised", true, true, "exit 127\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is appended to, so calls from an earlier row would otherwise look like a
        // prompt in this one.
        fs::remove(pkexec.string() + ".calls");
        // The app folder is shared by all rows; without this, the row with no service program
        // would find the script of the row before. Removing a missing file does no harm.
        fs::remove(app / "harlix-service");
        if (c.serviceProgram) writeScript(app / "harlix-service", folders.backgroundStartLine());
        environment = QProcessEnvironment();
        environment.insert("ProgramFiles",
                           QString::fromStdString(
                               (c.underProgramFiles ? programFiles : folders.root() / "elsewhere").string()));
        appFolder = QString::fromStdString(app.string());
        setPkexec(c.pkexecBody);
        auto svc = client();
        ConsoleLines console;
        EXPECT_FALSE(await(svc->repair()).has_value());
        EXPECT_EQ(!calls(pkexec).empty(), c.elevationAsked);
        // A failed prompt is reported exactly once, and a repair that never asked reports nothing.
        EXPECT_EQ(console.lines().filter("[winsvc] elevate failed: ").size(), c.elevationAsked ? 1 : 0);
        // The script in the app folder would start the service if it ran, so a silent socket shows
        // that no install took place.
        EXPECT_FALSE(unixSocketAnswers(folders.pipePath()));
        folders.stopService();
    }
}

// Compares with the effective user id, so the test holds both for root and for an ordinary user.
TEST_F(TunnelServiceTest, ElevationFollowsTheEffectiveUser) {
    auto svc = client();
    EXPECT_EQ(svc->isElevated(), ::geteuid() == 0);
}

}  // namespace
}  // namespace harlix::test
