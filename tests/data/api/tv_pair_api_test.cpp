#include "data/api/tv_pair_api.h"

#include <QTimer>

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
using harlix::ApiClient;
using harlix::ApiClientWiring;
using harlix::ApiResult;
using harlix::EndpointPins;
using harlix::HttpCancel;
using harlix::HttpClient;
using harlix::Json;
using harlix::TvPairApi;
using harlix::TvPairResult;
using harlix::TvPairSession;
using harlix::TvPairStatus;
namespace t = harlix::test;

namespace {

struct Manager {
    std::vector<QString> failures;
    std::vector<QString> successes;
};

// Since an answer is always on offer, empty failures in a test mean that the client chose not to
// ask.
QCoro::Task<std::optional<QString>> advance(std::shared_ptr<Manager> m, QString origin) {
    m->failures.push_back(origin);
    co_return QStringLiteral("https://second.test");  // always somewhere else to go
}

QCoro::Task<std::optional<QString>> noToken() { co_return std::nullopt; }
QCoro::Task<QString> deviceId() { co_return QStringLiteral("tv-device"); }

// One location per waiting session, each checking the poll token first.
std::string pairSite() {
    // The gone403 body claims "paired" on purpose: the HTTP status has to win over it. "held"
    // answers only after 3 s, longer than the short limit the tests set.
    const std::pair<const char*, const char*> waits[] = {
        {"paired", R"(return 200 '{"status":"paired","subUrl":"https://sub.test/a","name":"Home"}';)"},
        {"waiting", R"(return 200 '{"status":"waiting"}';)"},
        {"blank", R"(return 200 '{}';)"},
        {"words", R"(return 200 'no json here';)"},
        {"over", R"(return 200 '{"status":"expired"}';)"},
        {"gone403", R"(return 403 '{"status":"paired","subUrl":"x"}';)"},
        {"gone404", R"(return 404 'gone';)"},
        {"broken", R"(return 500 '{"message":"kaput"}';)"},
        {"held",
         R"(echo_sleep 3; echo '{"status":"paired","subUrl":"https://sub.test/late","name":"Late"}';)"},
    };
    // Nginx prefers an exact location, then the longest matching prefix, so the last one catches
    // just the ids without a location of their own and answers 404. The code lookup compares
    // $request_uri, the path as sent, so a code that still held a dash or foreign digits would not
    // match.
    std::string site = R"(
        default_type application/json;
        location = /api/tv-pair {
            echo_read_request_body;
            echo '{"id":"s1","code":"482913","pollToken":"tok","pairUrl":"https://pair.test/s1","ttlSec":300}';
        }
        location /api/tv-pair/code/ {
            if ($request_uri = /api/tv-pair/code/482913) { return 200 '{"id":"s1"}'; }
            if ($request_uri = /api/tv-pair/code/111111) { return 200 '{"code":"111111"}'; }
            if ($request_uri = /api/tv-pair/code/222222) { return 200 '{"id":""}'; }
            return 404 '{"message":"no such code"}';
        }
        location = /api/tv-pair/s1/submit { echo_read_request_body; echo '{"name":"Home"}'; }
        location = /api/tv-pair/s2/submit { echo_read_request_body; echo '{}'; }
        location /api/tv-pair/ { return 404; }
    )";
    // $http_x_pair_token is the X-Pair-Token request header. The check stands in front of the
    // answer, so a wrong token gets 401 even for "held", without the sleep. Starting from a
    // std::string lets the literals and the id be joined with +.
    for (const auto& [id, answer] : waits)
        site += std::string("location = /api/tv-pair/") + id +
                "/wait { if ($http_x_pair_token != \"tok\") { return 401 '{\"message\":\"bad token\"}'; } " +
                answer + " }\n";
    return site;
}

class TvPairApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        t::FakeBackend::Options options;
        options.sites.push_back({"127.0.0.2", 443, {"api.test"}, pairSite()});
        // Site 1 also holds the "held" poll for 3 s. Anything else gets a 200 without a status or
        // session fields, which tests use both as an incomplete session and as a wait without a
        // status.
        options.sites.push_back(
            {"127.0.0.3",
             443,
             {"second.test"},
             R"(location = /api/tv-pair/held/wait { default_type application/json; echo_sleep 3; echo '{}'; }
                location /api/ { default_type application/json; return 200 '{"from":"second"}'; })"});
        backend_ = std::make_unique<t::FakeBackend>(std::move(options));
        ASSERT_TRUE(backend_->ok()) << backend_->error();
        t::qtApp();
        http_ = std::make_unique<HttpClient>(QString::fromStdString(backend_->caFile().string()));
        EndpointPins::replaceAll({{QStringLiteral("api.test"), QStringLiteral("127.0.0.2")},
                                  {QStringLiteral("second.test"), QStringLiteral("127.0.0.3")}});
    }
    // Pins and the language flag are process-wide, and one of the tests below sets the flag to
    // Persian.
    void TearDown() override {
        EndpointPins::replaceAll({});
        harlix::apiErrorsInPersian = false;
        http_.reset();
        backend_.reset();
    }

    // The init captures copy the shared_ptr instead of capturing this, so the hooks do not depend
    // on the fixture object being alive.
    std::shared_ptr<ApiClient> client(const char* origin = "https://api.test") {
        ApiClientWiring w;
        w.readToken = [] { return noToken(); };
        w.deviceId = [] { return deviceId(); };
        w.onFailure = [m = manager_](QString o) { return advance(m, std::move(o)); };
        w.onSuccess = [m = manager_](QString o) { m->successes.push_back(o); };
        return ApiClient::create(QString::fromLatin1(origin), std::move(w), *http_);
    }
    // Uses the class's own wait limit unless a test passes a shorter one to see a held poll run
    // out.
    TvPairApi api(std::chrono::milliseconds waitTimeout = TvPairApi::kWaitTimeout) {
        return TvPairApi(client(), waitTimeout);
    }
    // Builds a session without asking the server, so a test can wait on any id or with a wrong
    // token. The expiry lies 300 s ahead.
    static TvPairSession session(const char* id, const char* token = "tok") {
        return TvPairSession{QString::fromLatin1(id), QStringLiteral("482913"), QString::fromLatin1(token),
                             QStringLiteral("https://pair.test/s1"),
                             QDateTime::currentDateTime().addSecs(300)};
    }
    // Waits up to 8 s because a held poll is logged only after its 3 s sleep. A time-out is not
    // reported here; the caller's size check shows it.
    std::vector<t::LoggedRequest> logged(std::size_t atLeast) {
        t::pollUntil([&] { return backend_->requests(0).size() >= atLeast; }, 8s);
        return backend_->requests(0);
    }

    std::unique_ptr<t::FakeBackend> backend_;
    std::unique_ptr<HttpClient> http_;
    std::shared_ptr<Manager> manager_ = std::make_shared<Manager>();
};

TEST_F(TvPairApiTest, CreatesASessionByPostingAnEmptyObject) {
    // Taken before the call, so the time the call takes can only lengthen the distance to the
    // expiry.
    const QDateTime before = QDateTime::currentDateTime();
    const ApiResult<TvPairSession> s = t::await(api().create());
    ASSERT_TRUE(s.ok()) << s.error().toString().toStdString();
    EXPECT_EQ(s.value().id, QStringLiteral("s1"));
    EXPECT_EQ(s.value().code, QStringLiteral("482913"));
    EXPECT_EQ(s.value().pollToken, QStringLiteral("tok"));
    // The server grants 300 s but about 295 are expected, so the client's expiry falls 5 s short
    // of the server's. The second on either side allows for whole-second rounding and for the time
    // of the call.
    EXPECT_GE(before.secsTo(s.value().expiry), 294);
    EXPECT_LE(before.secsTo(s.value().expiry), 296);
    const auto requests = logged(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "{}");
    EXPECT_EQ(requests[0].deviceId, "tv-device");

    // second.test answers 200, so this failure comes from the missing fields and not from the HTTP
    // status.
    const ApiResult<TvPairSession> incomplete = t::await(TvPairApi(client("https://second.test")).create());
    ASSERT_FALSE(incomplete.ok()) << "a reply without the session's texts is no session";
    EXPECT_EQ(incomplete.error().message, QStringLiteral("Server error"));
}

TEST_F(TvPairApiTest, AWaitIsJudgedByItsStatusAndItsBodysStatus) {
    struct Case {
        const char* name;
        const char* id;
        const char* token;
        bool persian;
        std::optional<TvPairStatus> status;  // none: an ApiException
        const char* subUrl;
        // The underscore keeps this expected pairing name apart from the row's label.
        const char* name_;
        int failedStatus;
        const char* message;
    };
    // Only "paired" fills the link and the name. An unknown status, a missing one or a body that
    // is no JSON all count as pending, while 403 and 404 mean expired. Any other error status
    // gives an exception with the fallback text: "kaput" is not passed on, unlike the server
    // messages of an ordinary get().
    const Case cases[] = {
        {"paired", "paired", "tok", false, TvPairStatus::paired, "https://sub.test/a", "Home", 0, ""},
        {"another status", "waiting", "tok", false, TvPairStatus::pending, "", "", 0, ""},
        {"no status", "blank", "tok", false, TvPairStatus::pending, "", "", 0, ""},
        {"a body that is no JSON", "words", "tok", false, TvPairStatus::pending, "", "", 0, ""},
        {"expired in the body", "over", "tok", false, TvPairStatus::expired, "", "", 0, ""},
        {"403 whatever the body", "gone403", "tok", false, TvPairStatus::expired, "", "", 0, ""},
        {"404", "gone404", "tok", false, TvPairStatus::expired, "", "", 0, ""},
        {"500 with the fallback, not its message", "broken", "tok", false, std::nullopt, "", "", 500,
         "Server error"},
        {"500 in Persian", "broken", "tok", true, std::nullopt, "", "", 500, "خطای سرور"},
        {"the poll token is sent", "paired", "other", false, std::nullopt, "", "", 401, "Server error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harlix::apiErrorsInPersian = c.persian;
        const ApiResult<TvPairResult> r = t::await(api().wait(session(c.id, c.token), HttpCancel()));
        ASSERT_EQ(r.ok(), c.status.has_value()) << (r.ok() ? "" : r.error().toString().toStdString());
        if (c.status) {
            EXPECT_EQ(r.value().status, *c.status);
            EXPECT_EQ(r.value().subUrl.toStdString(), c.subUrl);
            EXPECT_EQ(r.value().name.toStdString(), c.name_);
        } else {
            EXPECT_EQ(r.error().status, c.failedStatus);
            EXPECT_EQ(r.error().message.toStdString(), c.message);
        }
    }
    // Checked once after all rows: even the 500 and the 401 are replies, and a reply never moves
    // the client to another origin.
    EXPECT_TRUE(manager_->failures.empty());
    EXPECT_TRUE(backend_->requests(1).empty());
}

TEST_F(TvPairApiTest, AHeldWaitIsPendingAtItsTimeOutWithoutMovingTheOrigin) {
    // Kept in a variable so that the base URL can be read after the wait; api() would hide its
    // client.
    const auto shared = client();
    // 600 ms runs out well within the server's 3 s sleep.
    const TvPairApi pair(shared, 600ms);
    const ApiResult<TvPairResult> r = t::await(pair.wait(session("held"), HttpCancel()));
    ASSERT_TRUE(r.ok()) << r.error().toString().toStdString();
    EXPECT_EQ(r.value().status, TvPairStatus::pending);
    EXPECT_TRUE(manager_->failures.empty()) << "an idle long poll is no failure of the origin";
    EXPECT_EQ(shared->baseUrl(), QStringLiteral("https://api.test/api"));
    const auto requests = logged(1);  // nginx logs the poll once its sleep is over
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].uri, "/api/tv-pair/held/wait");
    EXPECT_TRUE(backend_->requests(1).empty()) << "never re-sent elsewhere";
}

TEST_F(TvPairApiTest, CancellingAWaitFailsItWithTheCancellation) {
    HttpCancel cancel;
    // The lambda holds a copy of cancel, which has to share its state with the one given to
    // wait(). The timer fires while await() runs the event loop, 200 ms into a poll that the
    // server holds for 3 s.
    QTimer::singleShot(200ms, [cancel] { cancel.cancel(); });
    const ApiResult<TvPairResult> r = t::await(api().wait(session("held"), cancel));
    ASSERT_FALSE(r.ok()) << "a cancel is no pending";
    // A cancelled wait and an idle one both end without a reply, but only the idle one may become
    // pending.
    EXPECT_TRUE(r.error().cancelled());
    EXPECT_EQ(r.error().status, std::nullopt);
    EXPECT_TRUE(manager_->failures.empty());
}

// A long poll is spared failover only for its idle wait. A refused connection still moves it:
// down.test is reported, and the same wait path is sent to second.test.
TEST_F(TvPairApiTest, AWaitThatCannotConnectIsSentToTheNextOriginThenPassedOn) {
    EndpointPins::setOne(QStringLiteral("down.test"), QStringLiteral("127.0.0.4"));
    const ApiResult<TvPairResult> r =
        t::await(TvPairApi(client("https://down.test")).wait(session("paired"), HttpCancel()));
    ASSERT_TRUE(r.ok()) << r.error().toString().toStdString();
    EXPECT_EQ(r.value().status, TvPairStatus::pending) << "second.test's reply has no status";
    EXPECT_EQ(manager_->failures, std::vector<QString>{QStringLiteral("https://down.test")});
}

// Two failures meet in one call: down.test refuses, then second.test holds the poll past 600 ms.
// The last attempt decides, so the result is pending and not the earlier connection error. The
// single entry in failures shows that the idle time-out was not reported.
TEST_F(TvPairApiTest, AWaitSentOnToTheNextOriginAndHeldThereIsPending) {
    EndpointPins::setOne(QStringLiteral("down.test"), QStringLiteral("127.0.0.4"));
    const ApiResult<TvPairResult> r =
        t::await(TvPairApi(client("https://down.test"), 600ms).wait(session("held"), HttpCancel()));
    ASSERT_TRUE(r.ok()) << "the first origin's failure came back: " << r.error().toString().toStdString();
    EXPECT_EQ(r.value().status, TvPairStatus::pending);
    EXPECT_EQ(manager_->failures, std::vector<QString>{QStringLiteral("https://down.test")});
}

TEST_F(TvPairApiTest, TheSessionIdIsOnePathSegment) {
    // Unencoded, the "/../" would change the path and the "?" would start a query. Encoded, the id
    // stays one segment: the space becomes %20, each slash %2F and the question mark %3F. No
    // location has this id, so the 404 of the catch-all reads as expired.
    const ApiResult<TvPairResult> r = t::await(api().wait(session("a b/../c?d"), HttpCancel()));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().status, TvPairStatus::expired);
    // The same 404 is an error for submitLink(), since only a wait turns it into a status.
    const ApiResult<QString> submitted =
        t::await(api().submitLink(QStringLiteral("x/y"), QStringLiteral("u")));
    EXPECT_FALSE(submitted.ok());
    const auto requests = logged(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].uri, "/api/tv-pair/a%20b%2F..%2Fc%3Fd/wait");
    EXPECT_EQ(requests[1].uri, "/api/tv-pair/x%2Fy/submit");
}

TEST_F(TvPairApiTest, ResolvesATypedCodeAndSubmitsTheLink) {
    struct Case {
        const char* name;
        const char* typed;
        const char* id;  // empty: an ApiException
        std::optional<int> status;
    };
    // The typed text is reduced to ASCII digits before it is sent: "۴۸۲-۹۱۳" becomes 482913 and
    // "222 222" becomes 222222. A 200 without a usable id is a failure that carries no status,
    // while an unknown code keeps its 404.
    const Case cases[] = {
        {"persian digits with a dash", "۴۸۲-۹۱۳", "s1", std::nullopt},
        {"no id in the reply", "111111", "", std::nullopt},
        {"an empty id", "222 222", "", std::nullopt},
        {"unknown code", "999999", "", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ApiResult<QString> id = t::await(api().resolveCode(QString::fromUtf8(c.typed)));
        // Compares the first character because c.id is a C string; an empty one marks a row that
        // must fail.
        ASSERT_EQ(id.ok(), *c.id != '\0') << (id.ok() ? "" : id.error().toString().toStdString());
        if (id.ok()) {
            EXPECT_EQ(id.value().toStdString(), c.id);
        } else {
            EXPECT_EQ(id.error().status, c.status);
        }
    }
    EXPECT_EQ(logged(1).front().uri, "/api/tv-pair/code/482913");

    struct Submit {
        const char* name;
        const char* id;
        const char* named;
    };
    // A reply without a name is still a successful submit and gives an empty string.
    const Submit submits[] = {{"named", "s1", "Home"}, {"no name", "s2", ""}};
    for (const Submit& s : submits) {
        SCOPED_TRACE(s.name);
        const ApiResult<QString> name =
            t::await(api().submitLink(QString::fromLatin1(s.id), QStringLiteral("https://sub.test/a?x=1")));
        ASSERT_TRUE(name.ok()) << name.error().toString().toStdString();
        EXPECT_EQ(name.value().toStdString(), s.named);
    }
    // Four code lookups and two submits make six entries, so index 4 is the first submit.
    const auto requests = logged(6);
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[4].method, "POST");
    // Both sides are parsed, so spacing does not matter. The link travels in the body with its
    // query unchanged.
    EXPECT_EQ(Json::parse(requests[4].body), Json::parse(R"({"subUrl":"https://sub.test/a?x=1"})"));
}

}  // namespace
