// The endpoint manager against a fake backend in a network namespace of its own: the health
// checks, DNS-over-HTTPS re-resolution and pins, the document refresh from signed mirrors, and
// the backend client failing over through it, with the last good origin in the real store.
#include "core/endpoint/endpoint_manager.h"

#include "core/app_storage.h"
#include "core/endpoint/endpoint_pins.h"
#include "core/http/http_client.h"
#include "data/api/api_client.h"
#include "support/ed25519_signer.h"
#include "support/fake_backend.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace harlix;
using namespace std::chrono_literals;
namespace t = harlix::test;

namespace {

constexpr char kNoKey[] = "REPLACE_WITH_ED25519_PUBLIC_KEY_BASE64";
const QString kFront = QStringLiteral("https://front.test");
const QString kApi = QStringLiteral("https://api.test");

QStringList fromStd(const std::vector<std::string>& items) {
    QStringList out;
    for (const auto& i : items) out.append(QString::fromStdString(i));
    return out;
}

// An ApiResult has no empty state, which waiting for a task's value needs.
QCoro::Task<std::optional<ApiResult<Json>>> getFrom(std::shared_ptr<ApiClient> client, QString path) {
    co_return co_await client->get(path);
}

std::optional<QString> pinOf(const char* host) { return EndpointPins::ipFor(QString::fromLatin1(host)); }

// The backend's answering site: both names on 127.0.0.2; any status counts for the health check.
t::FakeBackend::Site answeringSite() {
    t::FakeBackend::Site site;
    site.certNames = {"front.test", "api.test"};
    site.directives =
        "default_type application/json;\n"
        "    location = /api/status { return 503; }\n"
        "    location = /api/broken { return 500 '{\"message\":\"nope\"}'; }\n"
        "    location /api/ { return 200 '{\"ok\":true,\"name\":\"$ssl_server_name\"}'; }";
    return site;
}

class EndpointFailover : public ::testing::Test {
protected:
    void start(t::FakeBackend::Options options) {
        backend_ = std::make_unique<t::FakeBackend>(std::move(options));
        ASSERT_TRUE(backend_->ok()) << backend_->error();
        t::qtApp();
        http_ = std::make_unique<HttpClient>(QString::fromStdString(backend_->caFile().string()));
        EndpointPins::replaceAll({});
    }
    void TearDown() override {
        if (manager_) t::await(manager_->startupCheckDone());
        if (http_)
            t::pollUntil(
                [&] {
                    QCoreApplication::processEvents();
                    return http_->running() == 0;
                },
                15s, 5ms);
        // The manager's last-good writes are not waited for; the store must not go before them.
        if (store_.store()) t::await(store_.store()->settled());
        manager_.reset();
        http_.reset();
        backend_.reset();
        EndpointPins::replaceAll({});
    }

    std::shared_ptr<EndpointManager> makeManager(QList<Endpoint> seeds,
                                                 std::optional<BootstrapResolver> fetcher = {}) {
        EndpointManager::Parts parts{
            .publish = [this](AppEnv env) { published_.push_back(env.backendOrigin); },
            .storedOrigin = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
            .fetcher = fetcher ? *fetcher : BootstrapResolver(*http_, {}, QString::fromLatin1(kNoKey)),
            .resolver = DohResolver(*http_, fromStd(t::FakeBackend::dohAddresses())),
            .seeds = std::move(seeds),
            .defaultOrigin = kApi,
        };
        manager_ = EndpointManager::create(store_, std::move(parts), *http_);
        return manager_;
    }
    // A file's path under the backend's root, in one site's own folder.
    std::string inSite(std::size_t site, const std::string& name) const {
        return (std::filesystem::relative(backend_->siteRoot(site), backend_->root()) / name).string();
    }
    std::optional<QString> stored(const char* key) { return t::await(store_.read(QString::fromLatin1(key))); }
    std::optional<QString> lastGood() {
        t::await(store_.store()->settled());
        return stored(EndpointManager::kLastGoodKey);
    }

    t::TempDir dir_;
    t::ScopedEnv appData_{"APPDATA", (dir_ / "roaming").string()};
    t::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    t::ScopedEnv xdgData_{"XDG_DATA_HOME", (dir_ / "xdg").string()};
    std::unique_ptr<t::FakeBackend> backend_;
    std::unique_ptr<HttpClient> http_;
    AppStorage store_;
    std::shared_ptr<EndpointManager> manager_;
    std::vector<QString> published_;
};

// Nothing answers on the seeds' addresses here: only the re-resolutions and pins are at stake.
TEST_F(EndpointFailover, ReResolvesOncePerOriginThenMovesAlongThePoolAndWraps) {
    start({});
    backend_->setDohAddresses("front.test", {"127.0.0.4"});
    backend_->setDohAddresses("api.test", {"127.0.0.5"});
    auto m = makeManager(
        {Endpoint(kFront, 100, EndpointType::cfFront, QStringLiteral("127.0.0.3")), Endpoint(kApi, 50)});
    t::await(m->initialize());
    t::await(m->startupCheckDone());
    ASSERT_EQ(pinOf("front.test"), QStringLiteral("127.0.0.3"))
        << "a failed start-up check restores the own pin";
    published_.clear();

    struct Step {
        const char* name;
        std::optional<QString> replyFrom;   // reportSuccess before the failure
        std::vector<std::string> frontDoh;  // a new answer for front.test first; empty: as it was
        QString failed;
        std::optional<QString> expected;
        std::optional<QString> frontPin;
        std::optional<QString> apiPin;
    };
    const std::vector<Step> steps = {
        {"front re-resolved to a new address", std::nullopt, {}, kFront, kFront, "127.0.0.4", std::nullopt},
        {"front again: on to the direct seed", std::nullopt, {}, kFront, kApi, "127.0.0.4", std::nullopt},
        {"direct seed re-resolved", std::nullopt, {}, kApi, kApi, "127.0.0.4", "127.0.0.5"},
        {"direct seed again: wraps to the front with its own pin",
         std::nullopt,
         {},
         kApi,
         kFront,
         "127.0.0.3",
         "127.0.0.5"},
        {"moving to the front made its re-resolution new again",
         std::nullopt,
         {},
         kFront,
         kFront,
         "127.0.0.4",
         "127.0.0.5"},
        {"a reply clears the tried re-resolutions",
         kFront,
         {"127.0.0.6"},
         kFront,
         kFront,
         "127.0.0.6",
         "127.0.0.5"},
        {"front tried again: on to the direct seed",
         std::nullopt,
         {},
         kFront,
         kApi,
         "127.0.0.6",
         std::nullopt},
    };
    std::vector<QString> expectedPublished;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.replyFrom) m->reportSuccess(*s.replyFrom);
        if (!s.frontDoh.empty()) backend_->setDohAddresses("front.test", s.frontDoh);
        EXPECT_EQ(t::await(m->advanceOnFailure(s.failed)), s.expected);
        EXPECT_EQ(pinOf("front.test"), s.frontPin);
        EXPECT_EQ(pinOf("api.test"), s.apiPin);
        ASSERT_TRUE(m->current());
        EXPECT_EQ(m->current()->origin(), *s.expected);
        expectedPublished.push_back(*s.expected);
        EXPECT_EQ(published_, expectedPublished);
    }
    EXPECT_EQ(t::await(m->advanceOnFailure("https://unknown.test")), kFront)
        << "an origin not in the pool: the first";
}

TEST_F(EndpointFailover, APoolOfOneGivesNoneOnceItsReResolutionIsTried) {
    struct Case {
        const char* name;
        std::vector<std::string> answer;  // what DNS over HTTPS says of the host
        std::optional<QString> first;
    };
    const std::vector<Case> cases = {
        {"a new address", {"127.0.0.4"}, kFront},
        {"only the pinned address", {"127.0.0.3"}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({});
        if (!c.answer.empty()) backend_->setDohAddresses("front.test", c.answer);
        published_.clear();
        auto m = makeManager({Endpoint(kFront, 100, EndpointType::cfFront, QStringLiteral("127.0.0.3"))});
        t::await(m->initialize());
        t::await(m->startupCheckDone());
        EndpointPins::setOne("front.test", "127.0.0.3");
        EXPECT_EQ(t::await(m->advanceOnFailure(kFront)), c.first);
        EXPECT_EQ(t::await(m->advanceOnFailure(kFront)), std::nullopt);
        TearDown();
    }
}

TEST_F(EndpointFailover, StartUpCheckFindsAReachableEndpointAndStoresIt) {
    struct Case {
        const char* name;
        bool dropFront;                     // the front's pinned address drops packets instead of refusing
        std::vector<std::string> frontDoh;  // DNS over HTTPS of front.test
        QString current;
        std::vector<QString> published;
        std::optional<QString> lastGood;  // stored by the check
        std::optional<QString> frontPin;
    };
    const std::vector<Case> cases = {
        {"refused: on to the direct seed", false, {}, kApi, {kFront, kApi}, kApi, "127.0.0.3"},
        {"dropped: on to the direct seed", true, {}, kApi, {kFront, kApi}, kApi, "127.0.0.3"},
        {"dropped, DNS over HTTPS knows the new address",
         true,
         {"127.0.0.2"},
         kFront,
         {kFront},
         std::nullopt,
         "127.0.0.2"},
        {"at most two new addresses are tried",
         false,
         {"127.0.0.9", "127.0.0.10", "127.0.0.2"},
         kApi,
         {kFront, kApi},
         kApi,
         "127.0.0.3"},
        {"the pinned address is not among the two",
         false,
         {"127.0.0.3", "127.0.0.9", "127.0.0.2"},
         kFront,
         {kFront},
         std::nullopt,
         "127.0.0.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t::FakeBackend::Options options;
        options.sites = {answeringSite()};
        start(options);
        if (c.dropFront) {
            ASSERT_TRUE(backend_->dropPacketsTo("127.0.0.3")) << backend_->error();
        }
        if (!c.frontDoh.empty()) backend_->setDohAddresses("front.test", c.frontDoh);
        ASSERT_TRUE(t::await(store_.remove(EndpointManager::kLastGoodKey)));
        published_.clear();
        auto m = makeManager({Endpoint(kFront, 100, EndpointType::cfFront, QStringLiteral("127.0.0.3")),
                              Endpoint(kApi, 50, EndpointType::direct, QStringLiteral("127.0.0.2"))});
        t::await(m->initialize());
        t::await(m->startupCheckDone());
        ASSERT_TRUE(m->current());
        EXPECT_EQ(m->current()->origin(), c.current);
        EXPECT_EQ(published_, c.published);
        EXPECT_EQ(lastGood(), c.lastGood);
        EXPECT_EQ(pinOf("front.test"), c.frontPin);

        ASSERT_TRUE(t::pollUntil([&] { return !backend_->requests(0).empty(); }, 5s));
        const t::LoggedRequest r = backend_->requests(0).front();
        EXPECT_EQ(r.uri, "/api/status");
        EXPECT_EQ(r.serverName, c.current.mid(8).toStdString()) << "the pinned connection names the host";
        EXPECT_EQ(r.userAgent, "Quindle/1.0");
        EXPECT_EQ(r.alpn, "http/1.1");
        TearDown();
    }
}

TEST_F(EndpointFailover, RefreshTakesOnlyANewerSignedDocumentFromTheMirrors) {
    const t::Ed25519Signer signer;
    ASSERT_TRUE(signer.ok()) << signer.error();
    const t::Ed25519Signer stranger;
    ASSERT_TRUE(stranger.ok()) << stranger.error();
    const std::string cachedText =
        R"({ "v": 1, "issued": 5, "endpoints": [ {"origin": "https://old.test", "priority": 70} ] })";
    const std::string fetchedPayload =
        R"({"v":1,"issued":%ISSUED%,"endpoints":[{"origin":"https://new.test","priority":200,"ip":"127.0.0.9"}]})";
    struct Case {
        const char* name;
        bool cached;
        int fetchedIssued;
        bool replaced;
    };
    const std::vector<Case> cases = {
        {"no cache", false, 3, true},
        {"newer than the cache", true, 6, true},
        {"as old as the cache", true, 5, false},
        {"older than the cache", true, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t::FakeBackend::Options options;
        for (const char* address : {"127.0.0.7", "127.0.0.8"}) {
            t::FakeBackend::Site mirror;
            mirror.address = address;
            mirror.directives = "location / { root @SITE@; }";
            options.sites.push_back(mirror);
        }
        start(options);
        std::string payload = fetchedPayload;
        payload.replace(payload.find("%ISSUED%"), 8, std::to_string(c.fetchedIssued));
        // The first mirror's signature is by another key: only the second one's counts.
        backend_->put(inSite(0, "endpoints.json"), stranger.envelope(payload));
        backend_->put(inSite(1, "endpoints.json"), signer.envelope(payload));
        if (c.cached)
            ASSERT_TRUE(
                t::await(store_.write(EndpointManager::kDocumentKey, QString::fromStdString(cachedText))));
        else
            ASSERT_TRUE(t::await(store_.remove(EndpointManager::kDocumentKey)));
        ASSERT_TRUE(t::await(store_.write(EndpointManager::kLastGoodKey, kApi)));
        published_.clear();

        const BootstrapResolver fetcher(*http_,
                                        {QStringLiteral("https://127.0.0.7/endpoints.json"),
                                         QStringLiteral("https://127.0.0.8/endpoints.json")},
                                        QString::fromStdString(signer.publicKeyBase64()));
        auto m = makeManager(
            {Endpoint(kFront, 100, EndpointType::cfFront, QStringLiteral("127.0.0.3")), Endpoint(kApi, 50)},
            fetcher);
        t::await(m->initialize());
        t::await(m->startupCheckDone());

        QStringList pool;
        for (const Endpoint& e : m->pool()) pool << e.origin();
        if (c.replaced) {
            const auto doc = EndpointDoc::fromJson(*parseJson(QString::fromStdString(payload)));
            EXPECT_EQ(stored(EndpointManager::kDocumentKey), dumpJson(std::get<EndpointDoc>(doc).toJson()));
            EXPECT_EQ(pool, QStringList({"https://new.test", kFront, kApi}));
            EXPECT_EQ(pinOf("new.test"), QStringLiteral("127.0.0.9"));
        } else {
            EXPECT_EQ(stored(EndpointManager::kDocumentKey), QString::fromStdString(cachedText))
                << "left as it was";
            EXPECT_EQ(pool, QStringList({kFront, "https://old.test", kApi}));
        }
        EXPECT_EQ(published_, std::vector<QString>{kApi})
            << "the current origin stays in the pool: no new publish";
        TearDown();
    }
}

TEST_F(EndpointFailover, RefreshThatDropsTheCurrentOriginPicksByLastGood) {
    const t::Ed25519Signer signer;
    ASSERT_TRUE(signer.ok()) << signer.error();
    t::FakeBackend::Options options;
    t::FakeBackend::Site mirror;
    mirror.address = "127.0.0.7";
    options.sites = {mirror};
    start(options);
    backend_->put(
        "endpoints.json",
        signer.envelope(R"({"issued":9,"endpoints":[{"origin":"https://next.test","priority":80}]})"));
    ASSERT_TRUE(t::await(
        store_.write(EndpointManager::kDocumentKey,
                     R"({"issued":2,"endpoints":[{"origin":"https://gone.test","priority":900}]})")));
    ASSERT_TRUE(t::await(store_.write(EndpointManager::kLastGoodKey, "https://gone.test")));

    const BootstrapResolver fetcher(*http_, {QStringLiteral("https://127.0.0.7/endpoints.json")},
                                    QString::fromStdString(signer.publicKeyBase64()));
    auto m = makeManager(
        {Endpoint(kFront, 100, EndpointType::cfFront, QStringLiteral("127.0.0.3")), Endpoint(kApi, 50)},
        fetcher);
    t::await(m->initialize());
    t::await(m->startupCheckDone());
    EXPECT_EQ(published_, (std::vector<QString>{"https://gone.test", kFront}));
    ASSERT_TRUE(m->current());
    EXPECT_EQ(m->current()->origin(), kFront) << "the last good origin is gone: the pool's first";
}

TEST_F(EndpointFailover, BackendClientFailsOverThroughTheManager) {
    struct Case {
        const char* name;
        bool dropFront;  // the front's address drops packets instead of refusing
        std::vector<std::string> frontDoh;
        QString answeredBy;
    };
    const std::vector<Case> cases = {
        {"refused: the next origin answers", false, {}, kApi},
        {"dropped: the next origin answers", true, {}, kApi},
        {"dropped: the same origin at its re-resolved address", true, {"127.0.0.2"}, kFront},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t::FakeBackend::Options options;
        options.sites = {answeringSite()};
        start(options);
        if (c.dropFront) {
            ASSERT_TRUE(backend_->dropPacketsTo("127.0.0.3")) << backend_->error();
        }
        // The start-up check begins on the direct seed, which answers, so the front is tried
        // first only by the client that still holds it.
        ASSERT_TRUE(t::await(store_.write(EndpointManager::kLastGoodKey, kApi)));
        auto m = makeManager({Endpoint(kFront, 100, EndpointType::cfFront, QStringLiteral("127.0.0.3")),
                              Endpoint(kApi, 50, EndpointType::direct, QStringLiteral("127.0.0.2"))});
        t::await(m->initialize());
        t::await(m->startupCheckDone());
        ASSERT_TRUE(t::await(store_.write(EndpointManager::kLastGoodKey, "https://none.test")));
        if (!c.frontDoh.empty()) backend_->setDohAddresses("front.test", c.frontDoh);

        ApiClientWiring wiring;
        wiring.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("dev-1"); };
        wiring.onFailure = [m](QString origin) { return m->advanceOnFailure(std::move(origin)); };
        wiring.onSuccess = [m](QString origin) { m->reportSuccess(std::move(origin)); };
        auto client = ApiClient::create(kFront, std::move(wiring), *http_);
        const ApiResult<Json> reply = *t::await(getFrom(client, "/apps/harlix"));
        ASSERT_TRUE(reply.ok()) << reply.error().toString().toStdString();
        EXPECT_EQ(reply.value().value("name", ""), c.answeredBy.mid(8).toStdString());
        EXPECT_EQ(client->baseUrl(), c.answeredBy + "/api");
        EXPECT_EQ(lastGood(), c.answeredBy) << "the real store holds the origin that answered";

        const auto logged = backend_->requests(0);
        ASSERT_TRUE(t::pollUntil([&] { return backend_->requests(0).size() >= 2; }, 5s));
        EXPECT_EQ(backend_->requests(0).back().uri, "/api/apps/harlix");
        EXPECT_EQ(backend_->requests(0).back().serverName, c.answeredBy.mid(8).toStdString());
        TearDown();
    }
}

TEST_F(EndpointFailover, AnErrorReplyIsNoFailure) {
    t::FakeBackend::Options options;
    options.sites = {answeringSite()};
    start(options);
    ASSERT_TRUE(t::await(store_.write(EndpointManager::kLastGoodKey, kApi)));
    auto m = makeManager({Endpoint(kFront, 100, EndpointType::cfFront, QStringLiteral("127.0.0.3")),
                          Endpoint(kApi, 50, EndpointType::direct, QStringLiteral("127.0.0.2"))});
    t::await(m->initialize());
    t::await(m->startupCheckDone());
    published_.clear();

    ApiClientWiring wiring;
    int failures = 0;
    wiring.onFailure = [m, &failures](QString origin) {
        ++failures;
        return m->advanceOnFailure(std::move(origin));
    };
    wiring.onSuccess = [m](QString origin) { m->reportSuccess(std::move(origin)); };
    auto client = ApiClient::create(kApi, std::move(wiring), *http_);
    const ApiResult<Json> reply = *t::await(getFrom(client, "/broken"));
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().status, 500);
    EXPECT_EQ(reply.error().message, QStringLiteral("nope"));
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(published_.empty());
    ASSERT_TRUE(m->current());
    EXPECT_EQ(m->current()->origin(), kApi);
    EXPECT_EQ(lastGood(), kApi) << "an error reply still reports the origin as answering";
}

}  // namespace
