#include "core/endpoint/pinned_http_client.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/endpoint/endpoint_pins.h"
#include "core/http/http_client.h"
#include "support/fake_backend.h"
#include "support/poll.h"
#include "support/qt_app.h"

using namespace std::chrono_literals;
using harlix::EndpointPins;
using harlix::HttpClient;
using harlix::HttpError;
using harlix::HttpRequest;
using harlix::HttpResponse;
namespace t = harlix::test;

namespace {

QString q(const char* text) { return QString::fromLatin1(text); }

TEST(EndpointPinsTest, KeepsOneAddressPerHost) {
    EndpointPins::replaceAll({{q("a.test"), q("10.0.0.1")}, {q("b.test"), q("10.0.0.2")}});
    EndpointPins::setOne(q("a.test"), q("10.0.0.3"));
    EXPECT_EQ(EndpointPins::ipFor(q("a.test")), q("10.0.0.3"));
    EXPECT_EQ(EndpointPins::ipFor(q("A.test")), std::nullopt) << "hosts as written in the URL";
    EndpointPins::removeOne(q("b.test"));
    EndpointPins::removeOne(q("never.test"));
    EXPECT_EQ(EndpointPins::ipFor(q("b.test")), std::nullopt);
    EndpointPins::replaceAll({{q("c.test"), q("10.0.0.4")}});
    EXPECT_EQ(EndpointPins::all(), (QMap<QString, QString>{{q("c.test"), q("10.0.0.4")}}));
    EndpointPins::replaceAll({});
    EXPECT_TRUE(EndpointPins::all().isEmpty());
}

// Two servers holding a certificate for api.harlix.test, one plain-HTTP server, and an address
// that drops every packet.
class PinnedHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        t::FakeBackend::Options options;
        t::FakeBackend::Site first{"127.0.0.2", 443, {"api.harlix.test"}, "location / { return 200 first; }"};
        first.http2 = true;
        t::FakeBackend::Site second{
            "127.0.0.5", 443, {"api.harlix.test"}, "location / { return 200 second; }"};
        t::FakeBackend::Site plain{"127.0.0.6", 80, {}, "location / { return 200 plain; }"};
        plain.tls = false;
        options.sites = {first, second, plain};
        backend_ = std::make_unique<t::FakeBackend>(options);
        ASSERT_TRUE(backend_->ok()) << backend_->error();
        ASSERT_TRUE(backend_->dropPacketsTo("127.0.0.7"));
        t::qtApp();
        http_ = std::make_unique<HttpClient>(QString::fromStdString(backend_->caFile().string()));
        EndpointPins::replaceAll({});
    }
    void TearDown() override {
        EndpointPins::replaceAll({});
        http_.reset();
        QCoreApplication::processEvents();
        backend_.reset();
    }
    HttpResponse get(const char* url, HttpRequest request = {}) {
        request.url = QUrl(q(url));
        request.connectTimeout = 10s;
        return t::await(harlix::buildPinnedHttpClientAdapter().send(*http_, std::move(request)));
    }
    static std::string describe(const HttpResponse& r) {
        return r.error ? r.error->text.toStdString() : std::to_string(r.status) + " " + r.body.toStdString();
    }

    std::unique_ptr<t::FakeBackend> backend_;
    std::unique_ptr<HttpClient> http_;
};

TEST_F(PinnedHttpClientTest, ConnectsToThePinButNamesAndChecksTheUrlsHost) {
    EndpointPins::setOne(q("api.harlix.test"), q("127.0.0.2"));
    const HttpResponse r = get("https://api.harlix.test/api/status");
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r.body, "first");
    ASSERT_TRUE(t::pollUntil([&] { return backend_->requests(0).size() == 1; }, 5s));
    const t::LoggedRequest logged = backend_->requests(0).front();
    EXPECT_EQ(logged.serverName, "api.harlix.test");
    EXPECT_EQ(logged.uri, "/api/status");
    EXPECT_EQ(logged.alpn, "http/1.1") << "the server also offers h2";
}

TEST_F(PinnedHttpClientTest, WithoutTheAdapterTheSameServerSpeaksH2) {
    // What the HTTP/1.1-only switch changes: the same request pinned by hand.
    HttpRequest request;
    request.url = QUrl(q("https://api.harlix.test/"));
    request.pin = harlix::HttpPin{q("127.0.0.2"), 0};
    const HttpResponse r = t::await(http_->send(request));
    ASSERT_TRUE(r.ok()) << describe(r);
    ASSERT_TRUE(t::pollUntil([&] { return backend_->requests(0).size() == 1; }, 5s));
    EXPECT_EQ(backend_->requests(0).front().alpn, "h2");
}

TEST_F(PinnedHttpClientTest, ACertificateForAnotherNameFailsWithNoWayAround) {
    EndpointPins::setOne(q("other.harlix.test"), q("127.0.0.2"));
    const HttpResponse r = get("https://other.harlix.test/");
    ASSERT_FALSE(r.ok()) << describe(r);
    EXPECT_EQ(r.error->kind, HttpError::Kind::Tls) << describe(r);
    EXPECT_TRUE(backend_->requests(0).empty()) << "a request went out over the refused connection";
}

TEST_F(PinnedHttpClientTest, APlainHttpUrlGoesToThePinToo) {
    EndpointPins::setOne(q("plain.harlix.test"), q("127.0.0.6"));
    const HttpResponse r = get("http://plain.harlix.test/x");
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r.body, "plain");
}

TEST_F(PinnedHttpClientTest, WithoutAPinTheNameIsLookedUpAndFailsHere) {
    const HttpResponse r = get("https://api.harlix.test/");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->kind, HttpError::Kind::Resolve) << describe(r);
}

TEST_F(PinnedHttpClientTest, AChangedPinAppliesToTheNextRequestDespiteAnOpenConnection) {
    struct Step {
        const char* name;
        const char* pin;   // none: unpinned
        const char* body;  // none: fails to resolve
    };
    const Step steps[] = {
        {"pinned to the first", "127.0.0.2", "first"},
        {"again, on the kept connection", "127.0.0.2", "first"},
        {"moved to the second", "127.0.0.5", "second"},
        {"unpinned", nullptr, nullptr},
        {"back to the first", "127.0.0.2", "first"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.pin)
            EndpointPins::setOne(q("api.harlix.test"), q(s.pin));
        else
            EndpointPins::removeOne(q("api.harlix.test"));
        const HttpResponse r = get("https://api.harlix.test/");
        if (s.body) {
            ASSERT_TRUE(r.ok()) << describe(r);
            EXPECT_EQ(r.body, s.body);
        } else {
            ASSERT_FALSE(r.ok()) << describe(r);
            EXPECT_EQ(r.error->kind, HttpError::Kind::Resolve) << describe(r);
        }
    }
    ASSERT_TRUE(t::pollUntil([&] { return backend_->requests(0).size() == 3; }, 5s));
    const auto logged = backend_->requests(0);
    EXPECT_EQ(logged[0].connection, logged[1].connection) << "the connection was not kept";
}

TEST_F(PinnedHttpClientTest, CancellingEndsTheConnectionAttempt) {
    EndpointPins::setOne(q("api.harlix.test"), q("127.0.0.7"));
    HttpRequest request;
    QTimer::singleShot(200, [cancel = request.cancel] { cancel.cancel(); });
    const HttpResponse r = get("https://api.harlix.test/", request);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->kind, HttpError::Kind::Cancelled) << describe(r);
}

}  // namespace
