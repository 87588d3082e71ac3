/*
 * Tests the heartbeat from its parts up to a real HTTPS request against a local nginx. The early
 * tests check signature, key and body alone; the fixture then adds a real store, an HTTP client
 * and two backends, one that accepts and one that answers 500. Telemetry gets its client, clock
 * and key through injected sources, so a test can switch the origin or move time without waiting.
 * Results are read from two sides: the outcome that the call returns and the requests that the
 * backend logged. Setup and teardown follow a strict order, because clients, store and backend
 * depend on each other.
 */
#include "core/telemetry/telemetry.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

#include "core/app_storage.h"
#include "core/builtin_values.h"
#include "core/endpoint/endpoint_pins.h"
#include "core/http/http_client.h"
#include "core/providers/providers.h"
#include "data/api/api_client.h"
#include "platform/os_version.h"
#include "support/fake_backend.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

using namespace harlix;
using namespace std::chrono_literals;
namespace t = harlix::test;

namespace {

// The heartbeat's signature as openssl computes it over the same message.
std::string opensslSignature(const QByteArray& key, const std::string& deviceId) {
    harlix::test::TempDir dir;
    // No newline follows the id, as even one extra byte would change the HMAC.
    std::ofstream(dir / "message", std::ios::binary) << "tolmar-hb-v1|" << deviceId;
    const std::string command = "openssl dgst -sha256 -mac HMAC -macopt hexkey:" + key.toHex().toStdString() +
                                " -binary '" + (dir / "message").string() + "' | base64 -w0";
    // If popen fails the pointer is null, the loop below never runs and pclose is not called; the
    // caller gets an empty string.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    std::array<char, 256> buf{};
    while (pipe && std::fgets(buf.data(), buf.size(), pipe.get())) out += buf.data();
    return out;
}

TEST(TelemetrySignature, MatchesOpensslsHmac) {
    const QByteArray key =
        QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    struct Case {
        const char* name;
        std::string deviceId;
    };
    // The empty id still signs the fixed prefix, so it has a real signature too, and the last id
    // tests that the UTF-8 bytes are signed.
    const Case cases[] = {
        {"a random id", "3f2a9c1e-77aa-4b1c-9d3e-0a1b2c3d4e5f"},
        {"an empty id", ""},
        {"non-ASCII id as UTF-8", "دستگاه-۱"},
    };
    for (const auto& c : cases) {
        const std::string expected = opensslSignature(key, c.deviceId);
        ASSERT_FALSE(expected.empty()) << c.name;
        EXPECT_EQ(Telemetry::_signature(key, QString::fromStdString(c.deviceId)).toStdString(), expected)
            << c.name;
    }
}

TEST(TelemetrySignature, TheKeyIsBase64OfThirtyTwoBytes) {
    const QString good = QString::fromLatin1(QByteArray(32, '\x07').toBase64());
    ASSERT_EQ(good.size(), 44);
    EXPECT_EQ(Telemetry::_key(good), QByteArray(32, '\x07'));
    EXPECT_FALSE(Telemetry::_key(std::nullopt));
    // One byte short, yet the text is as long as that of a good key, so the decoded size has to be
    // checked.
    EXPECT_FALSE(Telemetry::_key(QString::fromLatin1(QByteArray(31, 'a').toBase64())));
    // The right length, but '*' is outside the base64 alphabet.
    EXPECT_FALSE(Telemetry::_key(QString(44, u'*')));
}

TEST(TelemetryBody, HoldsItsMembersInOrder) {
    // The platform reads "windows" whatever the OS text says, as the Debian name here shows.
    const Json body = Telemetry::_body("dev", "1.2.3", "Debian GNU/Linux 12 (bookworm)", "c2ln");
    EXPECT_EQ(
        dumpJson(body).toStdString(),
        R"j({"deviceId":"dev","appVersion":"1.2.3","platform":"windows","osVersion":"Debian GNU/Linux 12 (bookworm)","sig":"c2ln"})j");
}

// echo_read_request_body makes nginx read the body before it answers; the tests compare the logged
// body, which would otherwise be missing.
const char* const kHeartbeat = R"(
    location = /api/telemetry/heartbeat { echo_read_request_body; default_type application/json; echo '{}'; }
)";
const char* const kRefusing = R"(
    location = /api/telemetry/heartbeat { echo_read_request_body; default_type application/json;
                                          echo_status 500; echo '{"message":"nope"}'; }
)";

// The heartbeat against nginx: api.test answers, refuse.test fails every heartbeat with a 500.
class HeartbeatTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Qt application must exist before the first await, which needs an event loop.
        t::qtApp();
        // Loaded before the namespace is entered: a thread that the store's worker pool started
        // inside would share the namespace's mounts and keep the test from leaving it.
        storage_ = std::make_shared<AppStorage>();
        deviceId_ = t::await(storage_->deviceId());
        t::FakeBackend::Options options;
        options.sites.push_back({"127.0.0.2", 443, {"api.test"}, kHeartbeat});
        options.sites.push_back({"127.0.0.3", 443, {"refuse.test"}, kRefusing});
        backend_ = std::make_unique<t::FakeBackend>(std::move(options));
        ASSERT_TRUE(backend_->ok()) << backend_->error();
        // The pins send both test hosts to their loopback sites, since no DNS server knows these
        // names.
        EndpointPins::replaceAll({{"api.test", "127.0.0.2"}, {"refuse.test", "127.0.0.3"}});
        // The client gets the fake backend's CA file, so the https origins pass certificate
        // checks. It can be made only once the backend is up and has that file.
        http_ = std::make_unique<HttpClient>(QString::fromStdString(backend_->caFile().string()));
        good_ = clientFor("https://api.test");
        refusing_ = clientFor("https://refuse.test");
    }
    // Takes things down in order of use: the clients first, then the HTTP client they refer to,
    // then the pins and the backend. The null checks matter because a failed assertion in SetUp
    // leaves later members unset and TearDown still runs.
    void TearDown() override {
        good_.reset();
        refusing_.reset();
        // Requests still running need the event loop to finish, so events are pumped until none is
        // left or five seconds have passed.
        if (http_)
            t::pollUntil(
                [&] {
                    QCoreApplication::processEvents();
                    return http_->running() == 0;
                },
                5s, 5ms);
        http_.reset();
        // Writes nobody waits for (the last good origin) must land before the store goes.
        if (storage_ && storage_->store()) t::await(storage_->store()->settled());
        // The pins are shared by the whole process and would otherwise leak into the next test.
        EndpointPins::replaceAll({});
        backend_.reset();
    }

    // Builds a client for one origin on the shared HTTP client, with token and device id read from
    // the fixture's store. The callbacks hold their own copy of the storage pointer, so the store
    // lives as long as any client that may call them. The HTTP client is passed by reference and
    // must outlive the result.
    std::shared_ptr<ApiClient> clientFor(const QString& origin) {
        auto storage = storage_;
        ApiClientWiring w;
        w.readToken = [storage] { return storage->readToken(); };
        w.deviceId = [storage] { return storage->deviceId(); };
        w.onFailure = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        w.onSuccess = [](QString) {};
        return ApiClient::create(origin, std::move(w), *http_);
    }

    // The caller supplies the function that picks the client, which lets a test change the origin
    // between heartbeats. The clock source reads now_ through this, so the result must not be used
    // after the fixture is gone.
    std::shared_ptr<Telemetry> telemetry(std::function<std::shared_ptr<ApiClient>()> client) {
        auto storage = storage_;
        return Telemetry::create(Telemetry::Sources{
            .storage = [storage] { return storage; },
            .client = std::move(client),
            .appVersion = [] { return std::optional<QString>("1.4.2"); },
            .osVersion = [] { return QStringLiteral("Test OS 1"); },
            .key = kKey,
            .now = [this] { return now_; },
        });
    }

    // Waits up to five seconds for the log to catch up, as a line may appear after the response
    // has arrived. It returns whatever is there even on a timeout, so callers must check the size.
    // The site index follows the order of SetUp: 0 is api.test, 1 is refuse.test.
    std::vector<t::LoggedRequest> heartbeats(std::size_t site, std::size_t expected) {
        t::pollUntil([&] { return backend_->requests(site).size() >= expected; }, 5s);
        return backend_->requests(site);
    }

    static inline const QByteArray kKey =
        QByteArray::fromHex("5a5a5a5a0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c");
    // Order matters in this group: the environment variables are built from dir_, and they must be
    // set before SetUp creates the store, so that it keeps its files in the temporary folder.
    t::TempDir dir_;
    t::ScopedEnv appData_{"APPDATA", (dir_ / "roaming").string()};
    t::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    t::ScopedEnv xdgData_{"XDG_DATA_HOME", (dir_ / "xdg").string()};
    std::unique_ptr<t::FakeBackend> backend_;
    std::unique_ptr<HttpClient> http_;
    std::shared_ptr<AppStorage> storage_;
    QString deviceId_;
    std::shared_ptr<ApiClient> good_, refusing_;
    // Moves only when a test adds to it, so the waiting time is exact and no test sleeps.
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point(100h);
};

TEST_F(HeartbeatTest, PostsTheSignedBodyThenWaitsHalfAnHour) {
    auto hb = telemetry([this] { return good_; });
    EXPECT_EQ(t::await(hb->heartbeat()), Telemetry::Outcome::sent);
    const auto sent = heartbeats(0, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].uri, "/api/telemetry/heartbeat");
    const QString device = deviceId_;
    EXPECT_EQ(sent[0].deviceId, device.toStdString());
    const std::string sig = opensslSignature(kKey, device.toStdString());
    ASSERT_FALSE(sig.empty());
    // The whole body is compared as text, which pins the order of the members along with their
    // values.
    EXPECT_EQ(sent[0].body,
              R"j({"deviceId":")j" + device.toStdString() +
                  R"j(","appVersion":"1.4.2","platform":"windows","osVersion":"Test OS 1","sig":")j" + sig +
                  "\"}");

    // At 29:59 after the first send the call is skipped, and one second later, at exactly 30:00,
    // it sends. The limit is therefore inclusive, and the skipped call did not start the wait
    // over.
    now_ += 29min + 59s;
    EXPECT_EQ(t::await(hb->heartbeat()), Telemetry::Outcome::skipped);
    now_ += 1s;
    EXPECT_EQ(t::await(hb->heartbeat()), Telemetry::Outcome::sent);
    EXPECT_EQ(heartbeats(0, 2).size(), 2u);
}

TEST_F(HeartbeatTest, TwoCallsAtOnceSendOne) {
    auto hb = telemetry([this] { return good_; });
    // Both calls begin before either is awaited, so the second one meets the first still in flight
    // and must give way.
    auto first = hb->heartbeat();
    auto second = hb->heartbeat();
    const auto a = t::await(std::move(first));
    const auto b = t::await(std::move(second));
    EXPECT_EQ((std::array{a, b}), (std::array{Telemetry::Outcome::sent, Telemetry::Outcome::skipped}));
    // Nothing else on its way: the one request is all nginx ever sees.
    EXPECT_EQ(http_->running(), 0);
    EXPECT_EQ(heartbeats(0, 1).size(), 1u);
}

TEST_F(HeartbeatTest, AFailedHeartbeatIsSentAgainAtTheNextCall) {
    std::shared_ptr<ApiClient> current = refusing_;
    // Captured by reference, so assigning current below changes what the same Telemetry object
    // gets.
    auto hb = telemetry([&current] { return current; });
    EXPECT_EQ(t::await(hb->heartbeat()), Telemetry::Outcome::failed);
    // The clock has not moved since the first failure; a second request goes out only because a
    // failure does not start the half-hour wait.
    EXPECT_EQ(t::await(hb->heartbeat()), Telemetry::Outcome::failed);
    EXPECT_EQ(heartbeats(1, 2).size(), 2u);
    // The client is fetched anew for every heartbeat: the next one goes to the origin now in use.
    current = good_;
    // One minute is far below the half hour, so a wait begun by the failures would show as skipped
    // here.
    now_ += 1min;
    EXPECT_EQ(t::await(hb->heartbeat()), Telemetry::Outcome::sent);
    EXPECT_EQ(heartbeats(0, 1).size(), 1u);
}

TEST_F(HeartbeatTest, NothingIsSentWithoutAKey) {
    auto storage = storage_;
    // The client would work and only the key is missing, so the failure can come from nothing
    // else. The outcome is failed, not skipped.
    auto hb = Telemetry::create(Telemetry::Sources{
        .storage = [storage] { return storage; },
        .client = [this] { return good_; },
        .appVersion = [] { return std::optional<QString>(); },
        .osVersion = [] { return QString(); },
        .key = std::nullopt,
    });
    EXPECT_EQ(t::await(hb->heartbeat()), Telemetry::Outcome::failed);
    EXPECT_TRUE(backend_->requests(0).empty());
}

TEST_F(HeartbeatTest, TheProvidersHeartbeatGoesToTheCurrentOriginWithTheAppsVersion) {
    ProviderContainer container;
    // The built-in values carry the key as base64 text, so this test also covers its decoding.
    const std::string key = kKey.toBase64().toStdString();
    container.override(builtinValuesProvider, [key](ProviderRef&) {
        return std::make_shared<const BuiltinValues>(
            Json{{"defaultBackendOrigin", "https://refuse.test"}, {"heartbeatKey", key}});
    });
    auto storage = storage_;
    container.override(appStorageProvider, [storage](ProviderRef&) { return storage; });
    HttpClient* http = http_.get();
    // The fixture owns the HTTP client; the empty deleter keeps the container from freeing it a
    // second time.
    container.override(httpClientProvider, [http](ProviderRef&) {
        return std::shared_ptr<HttpClient>(http, [](HttpClient*) {});
    });
    container.set(appPackageProvider, AppPackageVersion{"2.0.1", "77"});
    auto hb = container.get(telemetryProvider);
    // The default origin is refuse.test, so this failure shows that the heartbeat started out
    // there.
    EXPECT_EQ(t::await(hb->heartbeat()), Telemetry::Outcome::failed);
    container.set(appEnvProvider, AppEnv::forOrigin("https://api.test"));
    // The same Telemetry object, not fetched again from the container, now reaches the new origin
    // at once.
    EXPECT_EQ(t::await(hb->heartbeat()), Telemetry::Outcome::sent);
    const auto sent = heartbeats(0, 1);
    ASSERT_EQ(sent.size(), 1u);
    const auto body = parseJson(QByteArray::fromStdString(sent[0].body));
    ASSERT_TRUE(body && body->is_object()) << sent[0].body;
    EXPECT_EQ((*body)["appVersion"], "2.0.1");  // without the build number
    EXPECT_EQ((*body)["osVersion"], OsVersion::text().toStdString());
    EXPECT_EQ((*body)["deviceId"], deviceId_.toStdString());
}

}  // namespace
