#include "core/endpoint/bootstrap_resolver.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>

#include "core/builtin_values.h"
#include "core/endpoint/endpoint_pins.h"
#include "core/http/http_client.h"
#include "support/ed25519_signer.h"
#include "support/fake_backend.h"
#include "support/poll.h"
#include "support/qt_app.h"

using namespace std::chrono_literals;
using harlix::BootstrapResolver;
using harlix::EndpointDoc;
using harlix::HttpClient;
namespace t = harlix::test;

namespace {

std::string docWith(int issued, const std::string& origin) {
    return R"({"v":1,"issued":)" + std::to_string(issued) + R"(,"endpoints":[{"origin":")" + origin +
           R"(","priority":10}]})";
}

// Two mirrors on addresses of their own; the first may answer late.
t::FakeBackend::Options mirrors(int firstDelayMs = 0) {
    t::FakeBackend::Site first{"127.0.0.3", 443, {}, "location / { root @SITE@; }"};
    if (firstDelayMs > 0)
        first.directives =
            "location = /endpoints.json { echo_sleep " + t::FakeBackend::echoSeconds(firstDelayMs) +
            "; echo_exec /late/endpoints.json; }\n    location /late/ { internal; alias @SITE@/; }";
    t::FakeBackend::Site second{"127.0.0.4", 443, {}, "location / { root @SITE@; }"};
    t::FakeBackend::Options options;
    options.sites = {first, second};
    return options;
}

class BootstrapResolverTest : public ::testing::Test {
protected:
    void start(t::FakeBackend::Options options) {
        ASSERT_TRUE(maker_.ok()) << maker_.error();
        ASSERT_TRUE(forger_.ok()) << forger_.error();
        backend_ = std::make_unique<t::FakeBackend>(std::move(options));
        ASSERT_TRUE(backend_->ok()) << backend_->error();
        t::qtApp();
        http_ = std::make_unique<HttpClient>(QString::fromStdString(backend_->caFile().string()));
    }
    void TearDown() override {
        if (http_)
            t::pollUntil(
                [&] {
                    QCoreApplication::processEvents();
                    return http_->running() == 0;
                },
                10s, 5ms);
        QCoreApplication::processEvents();
        http_.reset();
        backend_.reset();
        harlix::EndpointPins::replaceAll({});
    }
    void serve(std::size_t mirror, const std::string& body) const {
        backend_->put("site" + std::to_string(mirror) + "/endpoints.json", body);
    }
    QStringList urls() const {
        return {QString::fromStdString(backend_->origin(0) + "/endpoints.json"),
                QString::fromStdString(backend_->origin(1) + "/endpoints.json")};
    }
    std::optional<EndpointDoc> fetch(QString key = {}) const {
        if (key.isNull()) key = QString::fromStdString(maker_.publicKeyBase64());
        const BootstrapResolver fetcher(*http_, urls(), key);
        return t::await(fetcher.fetch());
    }

    t::Ed25519Signer maker_;
    t::Ed25519Signer forger_;
    std::unique_ptr<t::FakeBackend> backend_;
    std::unique_ptr<HttpClient> http_;
};

TEST_F(BootstrapResolverTest, TakesTheMirrorWhoseSignatureVerifies) {
    struct Case {
        const char* name;
        std::string first, second;  // bodies; empty: none served (404)
        std::optional<qint64> issued;
    };
    const std::string good1 = maker_.envelope(docWith(1, "https://one.test"));
    const std::string good2 = maker_.envelope(docWith(2, "https://two.test"));
    const std::string forged = forger_.envelope(docWith(9, "https://evil.test"));
    const Case cases[] = {
        {"bad first, good second", forged, good2, 2},
        {"good first, bad second", good1, forged, 1},
        {"both bad", forged, forged, std::nullopt},
        {"first missing, second good", "", good2, 2},
        {"first unreadable, second good", "<html>blocked</html>", good2, 2},
        {"a verified payload that is no document",
         maker_.envelope(R"({"endpoints":[{"origin":"https://a.test",)"
                         R"("priority":"high"}]})"),
         maker_.envelope("[]"), std::nullopt},
        {"another algorithm", maker_.envelope(docWith(1, "https://one.test"), "ES256"), "", std::nullopt},
        {"no algorithm named", maker_.envelope(docWith(1, "https://one.test"), ""), "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(mirrors());
        if (!c.first.empty()) serve(0, c.first);
        if (!c.second.empty()) serve(1, c.second);
        const auto doc = fetch();
        ASSERT_EQ(doc.has_value(), c.issued.has_value());
        if (doc) {
            EXPECT_EQ(doc->issued(), *c.issued);
        }
        TearDown();
    }
}

TEST_F(BootstrapResolverTest, AsksBothMirrorsAsQuindleAndTakesTheFirstGoodAnswer) {
    start(mirrors(2000));
    serve(0, maker_.envelope(docWith(7, "https://slow.test")));
    serve(1, maker_.envelope(docWith(3, "https://quick.test")));
    const auto doc = fetch();
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->issued(), 3) << "the first to verify wins, not the first listed";
    ASSERT_EQ(doc->endpoints().size(), 1);
    EXPECT_EQ(doc->endpoints().front().origin(), QStringLiteral("https://quick.test"));
    EXPECT_TRUE(backend_->requests(0).empty())
        << "the fetch waited for the slow mirror: " << backend_->requests(0).front().status
        << backend_->requests(0).front().uri;
    // nginx logs a request once its answer is sent, which a loaded machine may write late.
    ASSERT_TRUE(t::pollUntil([&] { return backend_->requests(1).size() == 1; }, 5s));
    EXPECT_EQ(backend_->requests(1).front().userAgent, "Quindle/1.0");
    EXPECT_EQ(backend_->requests(1).front().uri, "/endpoints.json");
    ASSERT_TRUE(t::pollUntil([&] { return backend_->requests(0).size() == 1; }, 5s))
        << "both mirrors were asked";
}

TEST_F(BootstrapResolverTest, MakesNoRequestWithoutAKey) {
    start(mirrors());
    serve(0, maker_.envelope(docWith(1, "https://one.test")));
    serve(1, maker_.envelope(docWith(1, "https://one.test")));
    for (const QString& key : {QString::fromLatin1(harlix::EndpointVerifier::kPlaceholderKey), QString()}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(BootstrapResolver(*http_, urls(), key).isConfigured());
        EXPECT_FALSE(t::await(BootstrapResolver(*http_, urls(), key).fetch()).has_value());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(http_->running(), 0);
    EXPECT_TRUE(backend_->requests(0).empty());
    EXPECT_TRUE(backend_->requests(1).empty());
}

TEST_F(BootstrapResolverTest, ResolvesMirrorsByNameWithoutThePins) {
    start(mirrors());
    serve(0, maker_.envelope(docWith(1, "https://one.test")));
    // A pinned client would reach the mirror; the fetcher must use ordinary resolution, which
    // knows no such name here.
    harlix::EndpointPins::setOne(QStringLiteral("mirror.test"), QStringLiteral("127.0.0.3"));
    const BootstrapResolver fetcher(*http_, {QStringLiteral("https://mirror.test/endpoints.json")},
                                    QString::fromStdString(maker_.publicKeyBase64()));
    EXPECT_FALSE(t::await(fetcher.fetch()).has_value());
    EXPECT_TRUE(backend_->requests(0).empty());
}

TEST(BootstrapResolverBuiltinTest, ShipsTwoHttpsMirrorsOfOneFileAndThePlaceholderKey) {
    const auto builtin = harlix::BuiltinValues::fromFile(harlix::BuiltinValues::defaultPath());
    const QStringList sources = harlix::builtinBootstrapSources(builtin);
    ASSERT_EQ(sources.size(), 2);
    for (const QString& s : sources) {
        SCOPED_TRACE(s.toStdString());
        const QUrl url(s);
        EXPECT_EQ(url.scheme(), u"https");
        EXPECT_TRUE(url.path().endsWith(u"/endpoints.json"));
    }
    EXPECT_NE(QUrl(sources[0]).host(), QUrl(sources[1]).host());
    t::qtApp();
    HttpClient http(std::nullopt);
    EXPECT_FALSE(BootstrapResolver::fromBuiltin(http, builtin).isConfigured());
}

}  // namespace
