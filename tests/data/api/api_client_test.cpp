/*
 * Sends HTTPS requests from an ApiClient to a fake backend on loopback addresses and compares, as
 * a case needs, the result the caller gets, the origins reported to the endpoint manager and the
 * requests the backend logged. The manager is played by one shared struct that the client's hooks
 * read and write while a call runs. The fixture starts the backend first, because the HTTP client
 * needs its CA file, and then pins host names to addresses. Pins and the language flag are
 * process-wide, so they are put back after each test.
 */
#include "data/api/api_client.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/endpoint/endpoint_pins.h"
#include "core/http/http_client.h"
#include "support/fake_backend.h"
#include "support/poll.h"
#include "support/qt_app.h"

using namespace std::chrono_literals;
using harlix::ApiCall;
using harlix::ApiClient;
using harlix::ApiClientWiring;
using harlix::ApiReply;
using harlix::ApiResult;
using harlix::EndpointPins;
using harlix::HttpClient;
using harlix::HttpError;
using harlix::Json;
namespace t = harlix::test;

namespace {

// What the client told the endpoint manager, and what the manager answers.
struct Manager {
    // An origin without an entry has nowhere to go next, and advance() then answers nullopt.
    std::map<QString, QString> next;  // failed origin -> origin to re-send to
    // One entry per onFailure call, in the order the client asked; repeats are kept, so the size
    // counts the hops asked for.
    std::vector<QString> failures;
    std::vector<QString> successes;
    // nullopt means nothing is stored, which is a different input from a stored empty string.
    std::optional<QString> token;
};

// Both parameters are taken by value so that they live in the coroutine frame; a reference could
// dangle once the task is suspended. The failure is recorded before the lookup, so an origin with
// no successor is recorded too.
QCoro::Task<std::optional<QString>> advance(std::shared_ptr<Manager> m, QString origin) {
    m->failures.push_back(origin);
    const auto it = m->next.find(origin);
    if (it == m->next.end()) co_return std::nullopt;
    co_return it->second;
}

QCoro::Task<std::optional<QString>> tokenOf(std::shared_ptr<Manager> m) { co_return m->token; }
QCoro::Task<QString> deviceId() { co_return QStringLiteral("device-1"); }

// Each hook holds its own shared_ptr copy, so the Manager outlives any client still using it. The
// hooks look at the Manager when they are called, so a test may change the token or the next
// origins after creating the client.
ApiClientWiring wiringFor(const std::shared_ptr<Manager>& m) {
    ApiClientWiring w;
    // The lambda is not a coroutine itself: it hands m to one as a parameter, which the frame
    // keeps. A coroutine lambda would reach m through the closure object, which might be gone when
    // it resumes.
    w.readToken = [m] { return tokenOf(m); };
    w.deviceId = [] { return deviceId(); };
    w.onFailure = [m](QString origin) { return advance(m, std::move(origin)); };
    w.onSuccess = [m](QString origin) { m->successes.push_back(origin); };
    return w;
}

// Nginx locations for site 0. The "=" form matches the whole path only, so each answer belongs to
// exactly one path. /api/echo has to read the request body before it can print it, and /api/slow
// sleeps 3 s to outlast the 500 ms receive limit used below.
const char* const kApiSite = R"(
    location = /api/ok { default_type application/json; return 200 '{"hello":"world"}'; }
    location = /api/created { default_type application/json; return 201 '{"id":"n1"}'; }
    location = /api/refuse { default_type application/json; return 500 '{"message":"nope"}'; }
    location = /api/refuse-number { default_type application/json; return 500 '{"message":5}'; }
    location = /api/refuse-list { default_type application/json; return 502 '["message"]'; }
    location = /api/missing { return 404 'not here'; }
    location = /api/text { return 200 'plain words'; }
    location = /api/empty { return 204; }
    location = /api/echo { echo_read_request_body; default_type application/json; echo_request_body; }
    location = /api/slow { echo_sleep 3; echo '{"late":true}'; }
)";

class ApiClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        t::FakeBackend::Options options;
        // The order of these pushes fixes the index used with requests() and logged(): 0 is
        // api.test and 1 is second.test.
        options.sites.push_back({"127.0.0.2", 443, {"api.test"}, kApiSite});
        // A prefix location answers whatever path is re-sent here, and the body tells the test
        // that the second origin gave the reply.
        options.sites.push_back(
            {"127.0.0.3",
             443,
             {"second.test"},
             R"(location /api/ { default_type application/json; return 200 '{"from":"second"}'; })"});
        backend_ = std::make_unique<t::FakeBackend>(std::move(options));
        // A fatal failure here makes gtest skip the test body but still run TearDown, which copes
        // with an http_ that was never set.
        ASSERT_TRUE(backend_->ok()) << backend_->error();
        t::qtApp();
        http_ = std::make_unique<HttpClient>(QString::fromStdString(backend_->caFile().string()));
        // Nothing resolves inside the namespace: every host is reached through its pin.
        EndpointPins::replaceAll({{QStringLiteral("api.test"), QStringLiteral("127.0.0.2")},
                                  {QStringLiteral("second.test"), QStringLiteral("127.0.0.3")},
                                  {QStringLiteral("wrong.test"), QStringLiteral("127.0.0.2")}});
    }
    // A pin or language flag left behind would change the tests that run later in the same
    // process. The HTTP client goes before the backend, the reverse of their creation.
    void TearDown() override {
        EndpointPins::replaceAll({});
        harlix::apiErrorsInPersian = false;
        http_.reset();
        backend_.reset();
    }

    // Every call builds a new client that starts at the given origin, while the Manager and the
    // HttpClient are shared by all clients of the test.
    std::shared_ptr<ApiClient> client(const char* origin) {
        return ApiClient::create(QString::fromLatin1(origin), wiringFor(manager_), *http_);
    }
    // The log can lag behind the reply, so this waits up to 5 s for enough entries. The outcome of
    // the wait is ignored: on a time-out the caller's size check fails. The log covers the whole
    // test, so atLeast is a running total, not a count per call.
    std::vector<t::LoggedRequest> logged(std::size_t site, std::size_t atLeast) {
        t::pollUntil([&] { return backend_->requests(site).size() >= atLeast; }, 5s);
        return backend_->requests(site);
    }

    std::unique_ptr<t::FakeBackend> backend_;
    std::unique_ptr<HttpClient> http_;
    // Gtest builds a new fixture object for each test, so the records start empty.
    std::shared_ptr<Manager> manager_ = std::make_shared<Manager>();
};

TEST_F(ApiClientTest, GivesA2xxBodyAndTurnsOtherStatusesIntoApiExceptions) {
    struct Case {
        const char* name;
        const char* path;
        bool persian;
        std::optional<Json> body;  // a 2xx reply's body; none: an ApiException
        int status;                // of the exception
        const char* message;       // of the exception
    };
    // A 2xx body that is no JSON comes back as a JSON string, and no body as the default Json. For
    // other statuses the server's message is used only if the body is an object whose "message" is
    // text: 5 and ["message"] both lead to the fallback. The language flag changes the fallback
    // alone, so "nope" stays as it is.
    const Case cases[] = {
        {"200 with JSON", "/ok", false, Json::parse(R"({"hello":"world"})"), 0, ""},
        {"201 is a success too", "/created", false, Json::parse(R"({"id":"n1"})"), 0, ""},
        {"200 text that is no JSON", "/text", false, Json("plain words"), 0, ""},
        {"204 without a body", "/empty", false, Json(), 0, ""},
        {"500 with a message", "/refuse", false, std::nullopt, 500, "nope"},
        {"500 with a message that is no text", "/refuse-number", false, std::nullopt, 500, "Server error"},
        {"502 with a list", "/refuse-list", false, std::nullopt, 502, "Server error"},
        {"404 with plain text", "/missing", false, std::nullopt, 404, "Server error"},
        {"404 in Persian", "/missing", true, std::nullopt, 404, "خطای سرور"},
        {"500's own message also in Persian", "/refuse", true, std::nullopt, 500, "nope"},
    };
    // Counts over all rows because the backend's log is not emptied between them: the first row
    // expects 1 entry, the tenth 10.
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harlix::apiErrorsInPersian = c.persian;
        // Only the successes are cleared per row; the failures have to stay empty through the
        // whole loop.
        manager_->successes.clear();
        const auto api = client("https://api.test");
        const ApiResult<Json> r = t::await(api->get(QString::fromLatin1(c.path)));
        // Fatal, because the branches below read the value or the error according to the row, not
        // the result. The message asks for error() only when there is one.
        ASSERT_EQ(r.ok(), c.body.has_value()) << (r.ok() ? "" : r.error().toString().toStdString());
        if (c.body) {
            EXPECT_EQ(r.value(), *c.body);
        } else {
            // The exception's status is optional, so this also fails when no status was set.
            EXPECT_EQ(r.error().status, c.status);
            EXPECT_EQ(r.error().message.toStdString(), c.message);
            EXPECT_FALSE(r.error().transport);
        }
        EXPECT_TRUE(manager_->failures.empty()) << "a reply is no reason to fail over";
        EXPECT_EQ(manager_->successes, std::vector<QString>{QStringLiteral("https://api.test")})
            << "every reply reports its origin as answering";
        ++sent;
        const auto requests = logged(0, sent);
        ASSERT_EQ(requests.size(), sent) << "sent once, never again elsewhere";
        // The client puts /api in front of the path itself: "/ok" is requested as "/api/ok".
        EXPECT_EQ(requests.back().uri, std::string("/api") + c.path);
        EXPECT_EQ(requests.back().serverName, "api.test") << "the pin keeps the host's name in TLS";
        EXPECT_EQ(requests.back().alpn, "http/1.1");
    }
}

TEST_F(ApiClientTest, TheTextFormNamesTheStatusOrNull) {
    EXPECT_EQ(harlix::ApiException({QStringLiteral("nope"), 500, std::nullopt}).toString(),
              QStringLiteral("ApiException(500): nope"));
    EXPECT_EQ(harlix::ApiException({QStringLiteral("Server error"), std::nullopt, std::nullopt}).toString(),
              QStringLiteral("ApiException(null): Server error"));
}

TEST_F(ApiClientTest, SendsTheDeviceIdAlwaysAndTheTokenOnlyWhenOneIsStored) {
    struct Case {
        const char* name;
        std::optional<QString> token;
        const char* authorization;
    };
    // The empty token is an optional that does hold a value, so checking for presence alone would
    // still send an Authorization header for it.
    const Case cases[] = {
        {"no token stored", std::nullopt, ""},
        {"an empty token", QString(), ""},
        {"a token", QStringLiteral("t0k"), "Bearer t0k"},
    };
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook reads this when the request is made, so it has to be set before get() is
        // awaited.
        manager_->token = c.token;
        ASSERT_TRUE(t::await(client("https://api.test")->get(QStringLiteral("/ok"))).ok());
        const auto requests = logged(0, ++sent);
        ASSERT_EQ(requests.size(), sent);
        EXPECT_EQ(requests.back().authorization, c.authorization);
        EXPECT_EQ(requests.back().deviceId, "device-1");
    }
}

TEST_F(ApiClientTest, PostsTheMapAsJsonAndSendsTheQueryEncoded) {
    // The note holds characters that form or URL encoding would change, plus a non-ASCII letter.
    // /echo returns the body as received, so equality covers both the writing and the reading of
    // JSON.
    const Json body = Json::parse(R"({"deviceId":"d","note":"a&b=c +ü"})");
    const ApiResult<Json> echoed = t::await(client("https://api.test")->post(QStringLiteral("/echo"), body));
    ASSERT_TRUE(echoed.ok()) << echoed.error().toString().toStdString();
    EXPECT_EQ(echoed.value(), body);

    const auto api = client("https://api.test");
    // The pairs are sent in the order given. In "1.2+3&x" the plus becomes %2B and the ampersand
    // %26, while the dot stays; a bare "&" would split the value into two parameters.
    EXPECT_TRUE(
        t::await(api->get(QStringLiteral("/ok"), {{QStringLiteral("v"), QStringLiteral("1.2+3&x")},
                                                  {QStringLiteral("platform"), QStringLiteral("windows")}}))
            .ok());
    const auto requests = logged(0, 2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[1].uri, "/api/ok?v=1.2%2B3%26x&platform=windows");
}

// The refused attempt makes the client report down.test, receive second.test from the Manager and
// send the same path there. Only the origin that answers is reported as a success, and it becomes
// the base for later calls.
TEST_F(ApiClientTest, ARefusedConnectionIsSentAgainWhereTheManagerSaysAndTheClientStaysThere) {
    EndpointPins::setOne(QStringLiteral("down.test"), QStringLiteral("127.0.0.4"));  // nothing listens
    manager_->next[QStringLiteral("https://down.test")] = QStringLiteral("https://second.test");
    const auto api = client("https://down.test");
    const ApiResult<Json> r = t::await(api->get(QStringLiteral("/status")));
    ASSERT_TRUE(r.ok()) << r.error().toString().toStdString();
    EXPECT_EQ(r.value(), Json::parse(R"({"from":"second"})"));
    EXPECT_EQ(manager_->failures, std::vector<QString>{QStringLiteral("https://down.test")});
    EXPECT_EQ(manager_->successes, std::vector<QString>{QStringLiteral("https://second.test")});
    EXPECT_EQ(api->baseUrl(), QStringLiteral("https://second.test/api"));

    // The Manager still has an entry for down.test, so going back there first would add a second
    // failure.
    EXPECT_TRUE(t::await(api->get(QStringLiteral("/next"))).ok());
    EXPECT_EQ(manager_->failures.size(), 1u) << "later requests go straight to the origin that answered";
    const auto requests = logged(1, 2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].uri, "/api/status");
    EXPECT_EQ(requests[0].deviceId, "device-1") << "the re-sent request runs the hooks again";
    EXPECT_EQ(requests[1].uri, "/api/next");
}

// Dropped packets bring no refusal, so the attempt ends only when the client's own time limit runs
// out. That has to lead to the next origin just as a refusal does.
TEST_F(ApiClientTest, AnOriginWhosePacketsAreDroppedTimesOutAndFailsOver) {
    ASSERT_TRUE(backend_->dropPacketsTo("127.0.0.5"));
    EndpointPins::setOne(QStringLiteral("dropped.test"), QStringLiteral("127.0.0.5"));
    manager_->next[QStringLiteral("https://dropped.test")] = QStringLiteral("https://api.test");
    const ApiResult<Json> r = t::await(client("https://dropped.test")->get(QStringLiteral("/ok")));
    ASSERT_TRUE(r.ok()) << r.error().toString().toStdString();
    EXPECT_EQ(manager_->failures, std::vector<QString>{QStringLiteral("https://dropped.test")});
    EXPECT_EQ(manager_->successes, std::vector<QString>{QStringLiteral("https://api.test")});
}

TEST_F(ApiClientTest, GivesUpAfterTheThirdReSendWithTheFirstAttemptsFailure) {
    const char* hosts[] = {"one.test", "two.test", "three.test", "four.test", "five.test"};
    for (int i = 0; i < 5; ++i) {
        const QString origin = QStringLiteral("https://") + QString::fromLatin1(hosts[i]);
        EndpointPins::setOne(QString::fromLatin1(hosts[i]), QStringLiteral("127.0.0.%1").arg(4 + i));
        // four.test gets a successor as well, so stopping there shows the client's own limit and
        // not a Manager that ran out of origins.
        if (i < 4) manager_->next[origin] = QStringLiteral("https://") + QString::fromLatin1(hosts[i + 1]);
    }
    const ApiResult<Json> r = t::await(client("https://one.test")->get(QStringLiteral("/ok")));
    ASSERT_FALSE(r.ok());
    // No server replied, so there is no HTTP status; the cause is in transport, which must be
    // checked before it is dereferenced.
    EXPECT_EQ(r.error().status, std::nullopt);
    EXPECT_EQ(r.error().message, QStringLiteral("Server error"));
    ASSERT_TRUE(r.error().transport);
    EXPECT_EQ(r.error().transport->kind, HttpError::Kind::Connect);
    EXPECT_TRUE(r.error().transport->text.contains(QStringLiteral("127.0.0.4")))
        << "one.test's address, not the last one's: " << r.error().transport->text.toStdString();
    const std::vector<QString> asked = {QStringLiteral("https://one.test"),
                                        QStringLiteral("https://two.test"),
                                        QStringLiteral("https://three.test")};
    EXPECT_EQ(manager_->failures, asked) << "four attempts, three hops, and four.test is not asked about";
    EXPECT_TRUE(manager_->successes.empty());
}

// The Manager's map is empty, so advance() answers nullopt after recording down.test. The client
// then returns the failure and keeps its base URL.
TEST_F(ApiClientTest, TheFailureStandsWhenTheManagerHasNoOtherOrigin) {
    EndpointPins::setOne(QStringLiteral("down.test"), QStringLiteral("127.0.0.4"));
    const auto api = client("https://down.test");
    const ApiResult<Json> r = t::await(api->post(QStringLiteral("/ok"), Json::object()));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().toString(), QStringLiteral("ApiException(null): Server error"));
    EXPECT_EQ(manager_->failures, std::vector<QString>{QStringLiteral("https://down.test")});
    EXPECT_EQ(api->baseUrl(), QStringLiteral("https://down.test/api"));
}

TEST_F(ApiClientTest, ACertificateForAnotherNameFailsWithoutFailover) {
    // A next origin is on offer, so the empty failures below show that the client never asked for
    // it.
    manager_->next[QStringLiteral("https://wrong.test")] = QStringLiteral("https://second.test");
    const ApiResult<Json> r = t::await(client("https://wrong.test")->get(QStringLiteral("/ok")));
    ASSERT_FALSE(r.ok());
    ASSERT_TRUE(r.error().transport);
    EXPECT_EQ(r.error().transport->kind, HttpError::Kind::Tls);
    EXPECT_TRUE(manager_->failures.empty());
    EXPECT_TRUE(backend_->requests(1).empty());
}

TEST_F(ApiClientTest, AReceiveTimeOutFailsOverButALongPollsIdleWaitDoesNot) {
    struct Case {
        const char* name;
        bool longPoll;
        std::size_t failures;
    };
    // Both rows give up after 500 ms on a path that sleeps 3 s. The ordinary call is then sent to
    // second.test, whose prefix location answers /api/slow at once; the long poll ends as a plain
    // time-out.
    const Case cases[] = {{"an ordinary call", false, 1}, {"a long poll", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager_->failures.clear();
        // Set for both rows, so the long poll could move too if the client asked.
        manager_->next[QStringLiteral("https://api.test")] = QStringLiteral("https://second.test");
        // The first row's client ends up on second.test, so the second row needs a new one that
        // starts at api.test.
        const auto api = client("https://api.test");
        ApiCall call;
        call.path = QStringLiteral("/slow");
        call.receiveTimeout = 500ms;
        call.longPoll = c.longPoll;
        const ApiReply reply = t::await(api->send(std::move(call)));
        EXPECT_EQ(manager_->failures.size(), c.failures);
        EXPECT_EQ(reply.hasReply(), !c.longPoll) << "the ordinary call is answered by the second origin";
        if (c.longPoll) {
            EXPECT_TRUE(reply.receiveTimedOut());
            EXPECT_EQ(api->baseUrl(), QStringLiteral("https://api.test/api"));
        }
    }
}

}  // namespace
