#include "vpn_core/runtime/clash_traffic_stream.h"

#include <QCoro/QCoroTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/qt_app.h"
#include "support/standin_engine.h"

using namespace std::chrono_literals;
using harlix::ClashTotals;
using harlix::ClashTrafficStream;
using harlix::ClashTrafficTimings;
using json = nlohmann::json;
namespace t = harlix::test;

namespace {

using Clock = std::chrono::steady_clock;

// The client's timers need the application object before the first request.
struct QtAppEnvironment : ::testing::Environment {
    void SetUp() override { t::qtApp(); }
};
const auto* const kQtApp = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

void pause(std::chrono::milliseconds d) { t::await(QCoro::sleepFor(d)); }

// Polls every 50 ms until a poll gives what `done` wants, or the limit passes; the last result.
template <typename Pred>
std::optional<ClashTotals> pollUntil(ClashTrafficStream& stream, Pred done,
                                     std::chrono::milliseconds limit = 5s) {
    const auto deadline = Clock::now() + limit;
    std::optional<ClashTotals> got;
    do {
        got = t::await(stream.poll());
        if (done(got)) return got;
        pause(50ms);
    } while (Clock::now() < deadline);
    return got;
}

std::string show(const std::optional<ClashTotals>& v) {
    if (!v) return "absent";
    return "(" + std::to_string(v->first) + ", " + std::to_string(v->second) + ")";
}

// The stand-in with its controller on a free port; `standin` holds its test controls.
struct Engine {
    t::StandinEngine process;
    int port = t::freeLoopbackPort();
    bool ok = false;

    explicit Engine(json standin, const std::string& secret = "s3cret", json extra = json::object()) {
        json doc = t::StandinEngine::document(port, secret);
        doc["standin"] = std::move(standin);
        for (auto& [k, v] : extra.items()) doc[k] = v;
        ok = process.startAndWait(doc, port);
    }
};

ClashTrafficTimings quick() {
    ClashTrafficTimings timings;
    timings.openWait = 800ms;
    timings.freshFor = 400ms;
    return timings;
}

TEST(ClashTrafficStream, ReadsTrafficLines) {
    struct Case {
        const char* name;
        const char* line;
        std::optional<ClashTotals> expected;
    };
    const Case cases[] = {
        {"both numbers", R"({"up":12,"down":34})", ClashTotals{34, 12}},
        {"negative raised to zero", R"({"up":12,"down":-5})", ClashTotals{0, 12}},
        {"fractions cut off", R"({"up":1.9,"down":2.99})", ClashTotals{2, 1}},
        {"blanks around", "  {\"down\":1,\"up\":2}\r", ClashTotals{1, 2}},
        {"huge is capped", R"({"up":1e300,"down":18446744073709551615})", ClashTotals{INT64_MAX, INT64_MAX}},
        {"missing down", R"({"up":1})", std::nullopt},
        {"text number", R"({"up":"1","down":2})", std::nullopt},
        {"not an object", "[1,2]", std::nullopt},
        {"not JSON", "up=1 down=2", std::nullopt},
        {"empty", "   ", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(ClashTrafficStream::parseLine(QString::fromUtf8(c.line))), show(c.expected)) << c.name;
}

TEST(ClashTrafficStream, SumsTheStreamedLinesWithTheSecret) {
    Engine engine(json{{"traffic", {{"up", 5}, {"down", 7}}},
                       {"traffic_interval_ms", 100},
                       {"traffic_lines", {"not json", R"({"up":12,"down":-5})", R"({"up":1})"}}});
    ASSERT_TRUE(engine.ok) << engine.process.output();
    ClashTrafficStream stream(engine.port, QStringLiteral("s3cret"), quick());

    auto got = pollUntil(stream, [](auto v) { return v && v->first >= 70; });
    ASSERT_TRUE(got) << engine.process.output();
    EXPECT_TRUE(stream.alive());
    // Only whole lines of 7 down and 5 up, after the three test lines (12 up, nothing down).
    EXPECT_EQ(got->first % 7, 0) << show(got);
    EXPECT_EQ(got->second, 12 + got->first / 7 * 5) << show(got);
    t::await(stream.close());
}

TEST(ClashTrafficStream, WrongOrMissingSecretNeverStreams) {
    Engine engine(json{{"traffic", {{"up", 5}, {"down", 7}}}, {"traffic_interval_ms", 50}});
    ASSERT_TRUE(engine.ok) << engine.process.output();
    for (const QString& secret : {QStringLiteral("wrong"), QString()}) {
        ClashTrafficStream stream(engine.port, secret, quick());
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(t::await(stream.poll())) << secret.toStdString();
        EXPECT_FALSE(stream.alive());
        t::await(stream.close());
    }
}

TEST(ClashTrafficStream, FallsBackToConnectionTotalsAfterNotFound) {
    Engine engine(json{{"traffic", {{"up", 5}, {"down", 7}}}, {"traffic_404", true}});
    ASSERT_TRUE(engine.ok) << engine.process.output();
    ClashTrafficStream stream(engine.port, QStringLiteral("s3cret"), quick());
    // The engine's own cumulative counters, whole seconds of 7 down and 5 up.
    auto got = pollUntil(stream, [](auto v) { return v && v->first >= 7; });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first % 7, 0) << show(got);
    EXPECT_EQ(got->first / 7 * 5, got->second) << show(got);
    EXPECT_FALSE(stream.alive()) << "no stream is open in this mode";
    t::await(stream.close());
    EXPECT_FALSE(t::await(stream.poll()));
}

TEST(ClashTrafficStream, ConnectionTotalsThatFailGiveNothing) {
    struct Case {
        const char* name;
        json standin;
    };
    const Case cases[] = {
        {"connections not found", {{"traffic_404", true}, {"connections_status", 404}}},
        {"connections failing", {{"traffic_404", true}, {"connections_status", 500}}},
    };
    for (const Case& c : cases) {
        Engine engine(c.standin);
        ASSERT_TRUE(engine.ok) << c.name << engine.process.output();
        ClashTrafficStream stream(engine.port, QStringLiteral("s3cret"), quick());
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(t::await(stream.poll())) << c.name;
        t::await(stream.close());
    }
}

TEST(ClashTrafficStream, OtherTrafficRefusalsOpenAgainLater) {
    Engine engine(json{{"traffic_status", 503}, {"traffic", {{"up", 1}, {"down", 1}}}});
    ASSERT_TRUE(engine.ok) << engine.process.output();
    ClashTrafficStream stream(engine.port, QStringLiteral("s3cret"), quick());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(t::await(stream.poll()));
    t::await(stream.close());
}

TEST(ClashTrafficStream, AStreamThatFallsSilentIsNotAlive) {
    // Head only, no line yet: alive while fresh, then not.
    Engine silent(json{{"traffic_stall_after", 0}});
    ASSERT_TRUE(silent.ok) << silent.process.output();
    ClashTrafficStream waiting(silent.port, QStringLiteral("s3cret"), quick());
    EXPECT_EQ(show(t::await(waiting.poll())), "(0, 0)");
    EXPECT_TRUE(waiting.alive());
    pause(600ms);
    EXPECT_FALSE(waiting.alive());
    EXPECT_FALSE(t::await(waiting.poll()));
    t::await(waiting.close());

    // Two lines, then silence: the totals until the stream goes stale.
    Engine stalls(
        json{{"traffic", {{"up", 5}, {"down", 7}}}, {"traffic_interval_ms", 50}, {"traffic_stall_after", 2}});
    ASSERT_TRUE(stalls.ok) << stalls.process.output();
    ClashTrafficStream stream(stalls.port, QStringLiteral("s3cret"), quick());
    EXPECT_EQ(show(pollUntil(stream, [](auto v) { return v && v->first == 14; })), "(14, 10)");
    EXPECT_FALSE(pollUntil(
        stream, [](auto v) { return !v; }, 2s));
    EXPECT_FALSE(stream.alive());
    t::await(stream.close());
}

TEST(ClashTrafficStream, OpensAgainAfterTheStreamEnds) {
    Engine engine(
        json{{"traffic", {{"up", 5}, {"down", 7}}}, {"traffic_interval_ms", 50}, {"traffic_end_after", 2}});
    ASSERT_TRUE(engine.ok) << engine.process.output();
    ClashTrafficStream stream(engine.port, QStringLiteral("s3cret"), quick());
    // Each stream carries two lines; the totals keep counting over several of them.
    auto got = pollUntil(stream, [](auto v) { return v && v->first >= 42; });
    EXPECT_GE(got.value_or(ClashTotals{}).first, 42) << show(got);
    t::await(stream.close());
}

// A loopback listener that accepts and counts connections and never answers.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 20) != 1) continue;
                int c = ::accept(fd_, nullptr, nullptr);
                if (c >= 0) {
                    accepted_.push_back(c);
                    ++count_;
                }
            }
        });
    }
    ~SilentServer() {
        stop_ = true;
        thread_.join();
        for (int c : accepted_) ::close(c);
        ::close(fd_);
    }
    int port() const { return port_; }
    int count() const { return count_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> count_{0};
    std::vector<int> accepted_;
    std::thread thread_;
};

TEST(ClashTrafficStream, PollsShareOneSlowOpeningUntilItGivesUp) {
    SilentServer server;
    ClashTrafficTimings timings = quick();
    timings.openWait = 150ms;
    timings.headTimeout = 700ms;
    ClashTrafficStream stream(server.port(), QString(), timings);

    const auto before = Clock::now();
    auto first = stream.poll();
    auto second = stream.poll();  // while the first still waits
    EXPECT_FALSE(t::await(std::move(first)));
    EXPECT_FALSE(t::await(std::move(second)));
    EXPECT_LT(Clock::now() - before, 600ms) << "a poll waits for the opening only briefly";
    EXPECT_FALSE(t::await(stream.poll()));
    EXPECT_EQ(server.count(), 1) << "later polls wait for the same opening";

    // Once the head's limit passed, the next poll opens again.
    pause(700ms);
    EXPECT_FALSE(t::await(stream.poll()));
    EXPECT_EQ(server.count(), 2);
    t::await(stream.close());
}

TEST(ClashTrafficStream, ClosedStreamsStayQuiet) {
    Engine engine(json{{"traffic", {{"up", 5}, {"down", 7}}}, {"traffic_interval_ms", 50}});
    ASSERT_TRUE(engine.ok) << engine.process.output();
    {
        ClashTrafficStream stream(engine.port, QStringLiteral("s3cret"), quick());
        ASSERT_TRUE(pollUntil(stream, [](auto v) { return v && v->first > 0; }));
        const auto before = Clock::now();
        t::await(stream.close());
        EXPECT_LT(Clock::now() - before, 1s);
        EXPECT_FALSE(stream.alive());
        pause(200ms);  // lines the engine still sends change nothing visible
        EXPECT_FALSE(t::await(stream.poll()));
        EXPECT_FALSE(stream.alive());
    }
    {
        // Closed while the first opening is still on its way.
        ClashTrafficStream stream(engine.port, QStringLiteral("s3cret"), quick());
        auto first = stream.poll();
        t::await(stream.close());
        EXPECT_FALSE(t::await(std::move(first)));
        EXPECT_FALSE(stream.alive());
    }
    {
        // Dropped with an open stream and without close: nothing is left running against it.
        auto stream = std::make_unique<ClashTrafficStream>(engine.port, QStringLiteral("s3cret"), quick());
        ASSERT_TRUE(pollUntil(*stream, [](auto v) { return v && v->first > 0; }));
        stream.reset();
        pause(200ms);
    }
}

TEST(ClashTrafficStream, AnswersTellsWhetherAnEngineIsThere) {
    Engine engine(json::object());
    ASSERT_TRUE(engine.ok) << engine.process.output();
    EXPECT_TRUE(t::await(ClashTrafficStream::answers(engine.port, QStringLiteral("s3cret"))));
    EXPECT_TRUE(t::await(ClashTrafficStream::answers(engine.port))) << "401 without the secret still answers";
    EXPECT_TRUE(t::await(ClashTrafficStream::answers(engine.port, QStringLiteral("wrong"))));

    SilentServer silent;  // accepts, never answers: not an engine
    const auto before = Clock::now();
    EXPECT_FALSE(t::await(ClashTrafficStream::answers(silent.port())));
    EXPECT_LT(Clock::now() - before, 3s);

    engine.process.stop();
    EXPECT_FALSE(t::await(ClashTrafficStream::answers(engine.port)));
}

TEST(ClashTrafficStream, UrltestNowNamesTheChosenMember) {
    json outbounds = json::array({{{"type", "direct"}, {"tag", "a"}},
                                  {{"type", "direct"}, {"tag", "b"}},
                                  {{"type", "urltest"}, {"tag", "proxy"}, {"outbounds", {"a", "b"}}}});
    Engine engine(json{{"now", {{"proxy", "b"}}}}, "s3cret", {{"outbounds", outbounds}});
    ASSERT_TRUE(engine.ok) << engine.process.output();
    EXPECT_EQ(t::await(harlix::clashUrltestNow(engine.port, QStringLiteral("s3cret"))), QStringLiteral("b"));
    EXPECT_FALSE(t::await(harlix::clashUrltestNow(engine.port, QStringLiteral("wrong"))));
    EXPECT_FALSE(t::await(harlix::clashUrltestNow(0, QStringLiteral("s3cret"))));

    // No outbound tagged "proxy": not found.
    Engine plain(json::object());
    ASSERT_TRUE(plain.ok) << plain.process.output();
    EXPECT_FALSE(t::await(harlix::clashUrltestNow(plain.port, QStringLiteral("s3cret"))));
    // Without a secret engine-side, none is needed.
    Engine open(json{{"now", {{"proxy", "a"}}}}, "", {{"outbounds", outbounds}});
    ASSERT_TRUE(open.ok) << open.process.output();
    EXPECT_EQ(t::await(harlix::clashUrltestNow(open.port, QString())), QStringLiteral("a"));
}

}  // namespace
