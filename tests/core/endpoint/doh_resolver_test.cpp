#include "core/endpoint/doh_resolver.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>

#include "core/http/http_client.h"
#include "support/fake_backend.h"
#include "support/poll.h"
#include "support/qt_app.h"

using namespace std::chrono_literals;
using harlix::DohResolver;
using harlix::HttpClient;
namespace t = harlix::test;

namespace {

QStringList qlist(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* i : items) out.append(QString::fromLatin1(i));
    return out;
}

QStringList fromStd(const std::vector<std::string>& items) {
    QStringList out;
    for (const auto& i : items) out.append(QString::fromStdString(i));
    return out;
}

// Lets the queries that were left running finish, so none outlives the test.
void drain(HttpClient& http) {
    t::pollUntil(
        [&] {
            QCoreApplication::processEvents();
            return http.running() == 0;
        },
        10s, 5ms);
    QCoreApplication::processEvents();
}

TEST(DohResolverTest, ParsesOnlyTheARecordsThatAreIpv4Addresses) {
    struct Case {
        const char* name;
        const char* body;
        QStringList expected;
    };
    const Case cases[] = {
        {"a CNAME, then an A",
         R"({"Answer":[{"name":"a.test.","type":5,"data":"b.test."},{"name":"b.test.","type":1,"data":"10.1.2.3"}]})",
         qlist({"10.1.2.3"})},
        {"order and duplicates kept",
         R"({"Answer":[{"type":1,"data":"10.0.0.2"},{"type":1,"data":"10.0.0.1"},{"type":1,"data":"10.0.0.2"}]})",
         qlist({"10.0.0.2", "10.0.0.1", "10.0.0.2"})},
        {"out of range, short and host-name data dropped",
         R"({"Answer":[{"type":1,"data":"256.1.1.1"},{"type":1,"data":"1.2.3"},{"type":1,"data":"host.test"},)"
         R"({"type":1,"data":"1.2.3.4.5"},{"type":1,"data":"9.9.9.9"}]})",
         qlist({"9.9.9.9"})},
        {"type given as text is no A record", R"({"Answer":[{"type":"1","data":"10.0.0.1"}]})", {}},
        {"AAAA only", R"({"Answer":[{"type":28,"data":"::1"}]})", {}},
        {"elements that are not objects skipped", R"({"Answer":[7,"x",{"type":1,"data":"10.0.0.7"}]})",
         qlist({"10.0.0.7"})},
        {"no Answer member", R"({"Status":3})", {}},
        {"Answer not a list", R"({"Answer":{"type":1,"data":"10.0.0.1"}})", {}},
        {"not an object", R"([{"type":1,"data":"10.0.0.1"}])", {}},
        {"not JSON", "10.0.0.1", {}},
        {"empty body", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DohResolver::_parse(QByteArray(c.body)), c.expected);
    }
}

TEST(DohResolverTest, AsksTwoResolversAtDnsQueryAndTwoAtResolveWithTheHostUnescaped) {
    t::qtApp();
    HttpClient http(std::nullopt);
    const DohResolver resolver(http, qlist({"192.0.2.1", "192.0.2.2", "192.0.2.3", "192.0.2.4"}));
    QStringList urls;
    for (const auto& provider : resolver.providers()) urls.append(provider(QStringLiteral("a.test&x")));
    EXPECT_EQ(urls, qlist({"https://192.0.2.1/dns-query?name=a.test&x&type=A",
                           "https://192.0.2.2/dns-query?name=a.test&x&type=A",
                           "https://192.0.2.3/resolve?name=a.test&x&type=A",
                           "https://192.0.2.4/resolve?name=a.test&x&type=A"}));
}

class DohResolverServers : public ::testing::Test {
protected:
    void start(t::FakeBackend::Options options) {
        backend_ = std::make_unique<t::FakeBackend>(std::move(options));
        ASSERT_TRUE(backend_->ok()) << backend_->error();
        t::qtApp();
        http_ = std::make_unique<HttpClient>(QString::fromStdString(backend_->caFile().string()));
    }
    void TearDown() override {
        if (http_) drain(*http_);
        http_.reset();
        backend_.reset();
    }
    QStringList resolve(const char* host) {
        const DohResolver resolver(*http_, fromStd(t::FakeBackend::dohAddresses()));
        return t::await(resolver.resolveA(QString::fromLatin1(host)));
    }

    std::unique_ptr<t::FakeBackend> backend_;
    std::unique_ptr<HttpClient> http_;
};

TEST_F(DohResolverServers, AsksAllFourByAddressWithTheJsonAcceptHeader) {
    start({});
    backend_->setDohAddresses("api.test", {"10.9.0.1", "10.9.0.2"});
    EXPECT_EQ(resolve("api.test"), qlist({"10.9.0.1", "10.9.0.2"}));
    drain(*http_);
    const char* paths[] = {"/dns-query", "/dns-query", "/resolve", "/resolve"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(t::pollUntil([&] { return backend_->dohRequests(i).size() == 1; }, 5s));
        const t::LoggedRequest r = backend_->dohRequests(i).front();
        EXPECT_EQ(r.uri, std::string(paths[i]) + "?name=api.test&type=A");
        EXPECT_EQ(r.accept, "application/dns-json");
        EXPECT_EQ(r.serverName, "") << "an address is no server name";
    }
}

TEST_F(DohResolverServers, TakesTheAddressAfterACnameFromARealAnswer) {
    start({});
    const std::string answer =
        R"({"Status":0,"Answer":[{"name":"cdn.test.","type":5,"TTL":30,"data":"edge.cdn.test."},)"
        R"({"name":"edge.cdn.test.","type":1,"TTL":30,"data":"10.7.7.7"}]})";
    for (std::size_t i = 0; i < 4; ++i) backend_->setDohAnswer(i, "cdn.test", answer);
    EXPECT_EQ(resolve("cdn.test"), qlist({"10.7.7.7"}));
}

TEST_F(DohResolverServers, AnEmptyFirstAnswerWaitsForALaterOneWithAddresses) {
    t::FakeBackend::Options options;
    options.dohDelayMs = {0, 400, 400, 400};
    start(options);
    backend_->setDohAnswer(0, "late.test", R"({"Status":0,"Answer":[]})");
    backend_->setDohAnswer(2, "late.test", R"({"Status":0,"Answer":[{"type":1,"data":"10.3.3.3"}]})");
    EXPECT_EQ(resolve("late.test"), qlist({"10.3.3.3"}));
}

TEST_F(DohResolverServers, TheFirstAnswerWithAddressesEndsTheLookUpWithoutTheSlowOnes) {
    t::FakeBackend::Options options;
    options.dohDelayMs = {0, 2500, 2500, 2500};  // under the 3 s limit: they do answer, later
    start(options);
    backend_->setDohAnswer(0, "fast.test", R"({"Answer":[{"type":1,"data":"10.1.1.1"}]})");
    for (std::size_t i = 1; i < 4; ++i)
        backend_->setDohAnswer(i, "fast.test", R"({"Answer":[{"type":1,"data":"10.2.2.2"}]})");
    EXPECT_EQ(resolve("fast.test"), qlist({"10.1.1.1"}));
    EXPECT_TRUE(backend_->dohRequests(1).empty()) << "the lookup waited for a slow resolver";
    drain(*http_);
    EXPECT_TRUE(t::pollUntil([&] { return backend_->dohRequests(3).size() == 1; }, 5s))
        << "the slow queries are left to finish, not cancelled";
}

TEST_F(DohResolverServers, GivesTheEmptyListWhenNoResolverHelps) {
    struct Case {
        const char* name;
        std::array<bool, 4> up;
        const char* answer;  // of every running resolver; none: 404
    };
    const Case cases[] = {
        {"all refuse connections", {false, false, false, false}, nullptr},
        {"all answer 404", {true, true, true, true}, nullptr},
        {"all answer without A records",
         {true, true, true, true},
         R"({"Answer":[{"type":5,"data":"x.test."}]})"},
        {"all answer garbage", {true, true, true, true}, "<html>blocked</html>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t::FakeBackend::Options options;
        options.dohUp = c.up;
        start(options);
        if (c.answer)
            for (std::size_t i = 0; i < 4; ++i) backend_->setDohAnswer(i, "none.test", c.answer);
        EXPECT_EQ(resolve("none.test"), QStringList{});
        TearDown();
    }
}

TEST_F(DohResolverServers, OneWorkingResolverAmongDeadOnesIsEnough) {
    t::FakeBackend::Options options;
    options.dohUp = {false, false, false, true};
    start(options);
    backend_->setDohAddresses("one.test", {"10.4.4.4"});
    EXPECT_EQ(resolve("one.test"), qlist({"10.4.4.4"}));
}

}  // namespace
