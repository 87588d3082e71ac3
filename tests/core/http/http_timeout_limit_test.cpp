#include <QCoreApplication>

#include <gtest/gtest.h>

#include "core/http/http_client.h"
#include "support/fake_backend.h"
#include "support/poll.h"
#include "support/qt_app.h"

using namespace std::chrono_literals;
using harlix::HttpClient;
using harlix::HttpError;
using harlix::HttpRequest;
namespace t = harlix::test;

namespace {

const char* limitName(HttpError::Limit limit) {
    switch (limit) {
        case HttpError::Limit::None:
            return "None";
        case HttpError::Limit::Connect:
            return "Connect";
        case HttpError::Limit::Response:
            return "Response";
        case HttpError::Limit::Receive:
            return "Receive";
        case HttpError::Limit::Total:
            return "Total";
    }
    return "?";
}

TEST(HttpTimeoutLimitTest, SaysWhichLimitPassed) {
    t::FakeBackend::Options options;
    options.sites = {{"127.0.0.2",
                      443,
                      {"limits.test"},
                      "location = /late-head { echo_sleep 3; echo late; }\n"
                      "    location = /stall { echo first; echo_flush; echo_sleep 3; echo second; }\n"
                      "    location = /quick { echo quick; }"}};
    t::FakeBackend backend(options);
    ASSERT_TRUE(backend.ok()) << backend.error();
    ASSERT_TRUE(backend.dropPacketsTo("127.0.0.7"));
    t::qtApp();
    HttpClient http(QString::fromStdString(backend.caFile().string()));

    struct Case {
        const char* name;
        const char* path;
        const char* pinTo;
        std::chrono::milliseconds connect, response, receive, total;
        std::optional<HttpError::Kind> kind;
        HttpError::Limit limit;
    };
    using K = HttpError::Kind;
    using L = HttpError::Limit;
    const Case cases[] = {
        {"no connection in time", "/quick", "127.0.0.7", 300ms, 0ms, 0ms, 0ms, K::Timeout, L::Connect},
        {"the whole exchange first while connecting", "/quick", "127.0.0.7", 5s, 0ms, 0ms, 300ms, K::Timeout,
         L::Total},
        {"no answer's head in time", "/late-head", "127.0.0.2", 5s, 300ms, 0ms, 0ms, K::Timeout, L::Response},
        {"the body fell silent", "/stall", "127.0.0.2", 5s, 5s, 300ms, 0ms, K::Timeout, L::Receive},
        {"the whole exchange", "/late-head", "127.0.0.2", 5s, 0ms, 0ms, 300ms, K::Timeout, L::Total},
        {"no time-out at all", "/quick", "127.0.0.2", 5s, 1s, 1s, 5s, std::nullopt, L::None},
        {"another failure", "/quick", nullptr, 5s, 0ms, 0ms, 0ms, K::Resolve, L::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.url = QUrl(QStringLiteral("https://limits.test") + QString::fromLatin1(c.path));
        if (c.pinTo) request.pin = harlix::HttpPin{QString::fromLatin1(c.pinTo), 0};
        request.connectTimeout = c.connect;
        request.responseTimeout = c.response;
        request.receiveTimeout = c.receive;
        request.totalTimeout = c.total;
        const auto response = t::await(http.send(std::move(request)));
        ASSERT_EQ(response.error.has_value(), c.kind.has_value())
            << (response.error ? response.error->text.toStdString() : "no error");
        if (c.kind) {
            EXPECT_EQ(response.error->kind, *c.kind) << response.error->text.toStdString();
            EXPECT_STREQ(limitName(response.error->limit), limitName(c.limit))
                << response.error->text.toStdString();
        }
    }
}

}  // namespace
