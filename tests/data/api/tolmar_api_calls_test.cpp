/*
 * Calls the release and announcement endpoints through a TolmarApi and a real HTTP client, against
 * a fake backend with a well-behaved, an oddly shaped and a failing origin. The fixture pins each
 * host name to a loopback address, and the failure hook never offers another origin, so a result
 * always comes from the origin the test named. Good replies have to come back filtered and
 * unwrapped, and bad ones as an empty optional.
 */
#include "data/api/tolmar_api.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/endpoint/endpoint_pins.h"
#include "core/http/http_client.h"
#include "support/fake_backend.h"
#include "support/poll.h"
#include "support/qt_app.h"

using namespace std::chrono_literals;
using harlix::ApiClient;
using harlix::ApiClientWiring;
using harlix::EndpointPins;
using harlix::HttpClient;
using harlix::Json;
using harlix::ReleaseInfo;
using harlix::TolmarApi;
namespace t = harlix::test;

namespace {

QCoro::Task<std::optional<QString>> noToken() { co_return std::nullopt; }
QCoro::Task<QString> deviceId() { co_return QStringLiteral("d"); }
// nullopt tells the client that there is no other origin, so the first failure stands.
QCoro::Task<std::optional<QString>> nowhere(QString) { co_return std::nullopt; }

// Of the four files only the installer passes: the others have another host, plain http or another
// folder. The announcement puts the query's v into the title and answers 400 unless platform is
// windows, so a good reply proves that both parameters arrived.
const char* const kReleaseSite = R"(
    default_type application/json;
    location = /api/apps/harlix {
        return 200 '{"ok":true,"version":"1.5.0","files":{
            "Harlix-Setup-x64.exe":{"url":"https://dl.harlix.test/harlix/1.5.0/Harlix-Setup-x64.exe"},
            "mirror.exe":{"url":"https://elsewhere.test/harlix/1.5.0/mirror.exe"},
            "plain.exe":{"url":"http://dl.harlix.test/harlix/1.5.0/plain.exe"},
            "outside.exe":{"url":"https://dl.harlix.test/other/1.5.0/outside.exe"}}}';
    }
    location = /api/announcement {
        if ($arg_platform != windows) { return 400; }
        return 200 '{"announcement":{"id":"a1","title":"Hello $arg_v"}}';
    }
)";

class TolmarApiCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        t::FakeBackend::Options options;
        options.sites.push_back({"127.0.0.2", 443, {"api.test"}, kReleaseSite});
        // Valid JSON with wrong types: "ok" is text instead of true, and the announcement is a
        // string instead of an object.
        options.sites.push_back({"127.0.0.3", 443, {"odd.test"}, R"(
            default_type application/json;
            location = /api/apps/harlix { return 200 '{"ok":"yes","version":"9"}'; }
            location = /api/announcement { return 200 '{"announcement":"not an object"}'; }
        )"});
        options.sites.push_back(
            {"127.0.0.4", 443, {"broken.test"}, R"(location /api/ { return 500 '{"message":"down"}'; })"});
        backend_ = std::make_unique<t::FakeBackend>(std::move(options));
        ASSERT_TRUE(backend_->ok()) << backend_->error();
        t::qtApp();
        http_ = std::make_unique<HttpClient>(QString::fromStdString(backend_->caFile().string()));
        EndpointPins::replaceAll({{QStringLiteral("api.test"), QStringLiteral("127.0.0.2")},
                                  {QStringLiteral("odd.test"), QStringLiteral("127.0.0.3")},
                                  {QStringLiteral("broken.test"), QStringLiteral("127.0.0.4")},
                                  {QStringLiteral("gone.test"), QStringLiteral("127.0.0.5")}});
    }
    void TearDown() override {
        EndpointPins::replaceAll({});
        http_.reset();
        backend_.reset();
    }
    // Returns a new TolmarApi with its own client for each call. Downloads are accepted from the
    // host given last, which is not the host the API is called on.
    TolmarApi api(const char* origin) {
        ApiClientWiring w;
        w.readToken = [] { return noToken(); };
        w.deviceId = [] { return deviceId(); };
        w.onFailure = [](QString o) { return nowhere(std::move(o)); };
        return TolmarApi(ApiClient::create(QString::fromLatin1(origin), std::move(w), *http_), nullptr,
                         QStringLiteral("dl.harlix.test"));
    }

    std::unique_ptr<t::FakeBackend> backend_;
    std::unique_ptr<HttpClient> http_;
};

TEST_F(TolmarApiCallsTest, TheLatestReleaseKeepsOnlyDownloadsFromTheDownloadHost) {
    // The temporary TolmarApi lives until the end of the full expression, so it is still there
    // while await() runs the task.
    const std::optional<ReleaseInfo> release = t::await(api("https://api.test").latestRelease());
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, QStringLiteral("1.5.0"));
    // Comparing the whole key list proves both that the installer is kept and that the other three
    // are dropped.
    EXPECT_EQ(release->files.keys(), QStringList{QStringLiteral("Harlix-Setup-x64.exe")});
}

TEST_F(TolmarApiCallsTest, AnnouncementsAreAskedForThisVersionAsTheWindowsBuild) {
    const std::optional<Json> a = t::await(api("https://api.test").getAnnouncement(QStringLiteral("1.4.2")));
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, Json::parse(R"({"id":"a1","title":"Hello 1.4.2"})"));
    // The wait is fatal because front() on an empty log would be undefined behaviour.
    ASSERT_TRUE(t::pollUntil([&] { return backend_->requests(0).size() == 1; }, 5s));
    EXPECT_EQ(backend_->requests(0).front().uri, "/api/announcement?v=1.4.2&platform=windows");
}

// Callers get no reason for a failure: a wrong shape, a 500 and a refused connection all end as
// the same empty optional, for both calls.
TEST_F(TolmarApiCallsTest, EveryFailureGivesNull) {
    struct Case {
        const char* name;
        const char* origin;
    };
    const Case cases[] = {
        {"unexpected shapes", "https://odd.test"},
        {"a server error", "https://broken.test"},
        {"no connection", "https://gone.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(t::await(api(c.origin).latestRelease()));
        EXPECT_FALSE(t::await(api(c.origin).getAnnouncement(QStringLiteral("1.0.0"))));
    }
}

}  // namespace
