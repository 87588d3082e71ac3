// The DNS keep-alive over the real subscription store, its downloads counted in nginx's log.
#include "features/vpn/dns_keepalive.h"

#include "core/app_storage.h"
#include "core/http/http_client.h"
#include "features/configs/subscriptions_controller.h"

#include "support/nginx_server.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>

namespace harlix {
namespace {

namespace t = harlix::test;
using std::chrono::milliseconds;

const QString kDnsLink = QStringLiteral("dns://1.1.1.1?type=tcp#Keep");
const QString kOtherDns = QStringLiteral("dns://9.9.9.9?type=tcp#Other");

// Sets just the id and the links; the remaining fields keep their defaults.
Subscription sub(const char* id, QStringList links) {
    Subscription s;
    s.id = QString::fromLatin1(id);
    s.configUris = std::move(links);
    return s;
}

TEST(DnsKeepaliveHolder, FirstSubscriptionHoldingTheExactLink) {
    struct Case {
        const char* name;
        std::vector<Subscription> subs;
        QString link;
        std::optional<QString> expected;
    };
    // The last row differs from the link in one letter of the fragment, "keep" against "Keep", so
    // the whole text has to match and not only the server it names. With two holders the list
    // order decides, which gives "a".
    const Case cases[] = {
        {"no subscriptions", {}, kDnsLink, std::nullopt},
        {"the one holder", {sub("a", {kOtherDns}), sub("b", {kDnsLink})}, kDnsLink, QStringLiteral("b")},
        {"the first of two holders",
         {sub("a", {kDnsLink}), sub("b", {kDnsLink})},
         kDnsLink,
         QStringLiteral("a")},
        {"a link written differently is not held",
         {sub("a", {QStringLiteral("dns://1.1.1.1?type=tcp#keep")})},
         kDnsLink,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DnsKeepalive::_holderOf(c.subs, c.link), c.expected);
    }
}

// Runs the keep-alive without the connection controller: host() supplies the active link, the
// subscription list and the refresh, all over a real store. Each test has its own nginx and so its
// own empty log, which is why fetches() can be compared with absolute numbers.
class DnsKeepaliveRefresh : public ::testing::Test {
protected:
    // Runs before the first fixture of the suite is built, so the CA is in place before any HTTPS
    // client exists here.
    static void SetUpTestSuite() { ::setenv("HARLIX_EXTRA_CA", t::fixture("tls/ca.pem").c_str(), 1); }

    void SetUp() override {
        t::qtApp();
        ASSERT_TRUE(nginx_.ok()) << nginx_.error();
        // The body equals the link in the stored item, so a refresh replaces the list with the
        // same content and the holder stays the holder.
        nginx_.put("subs/dns", toStd(kDnsLink) + "\n");
        nginx_.put("subs/other", toStd(kOtherDns) + "\n");
        storage_ = std::make_shared<AppStorage>();
        Json items = Json::array();
        for (const auto& [id, path, link] :
             {std::tuple{"holder", "/subs/dns", kDnsLink}, std::tuple{"bystander", "/subs/other", kOtherDns}})
            items.push_back(Json{{"id", id},
                                 {"name", id},
                                 {"url", nginx_.origin() + path},
                                 {"configUris", Json::array({toStd(link)})}});
        // The store reads its items from storage, so they are written before it is created and
        // waited for through ready().
        ASSERT_TRUE(t::await(storage_->writeJson(QString::fromLatin1(SubscriptionsController::kStorageKey),
                                                 Json{{"items", items}})));
        auto client = std::make_shared<SubClient>(std::make_shared<HttpClient>(),
                                                  [] { return std::optional<QString>("1"); });
        subs_ = SubscriptionsController::create(
            storage_, client, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        t::await(subs_->ready());
        ASSERT_EQ(subs_->state()->size(), 2u);
    }

    // Keeps the caller's pointer and reads it at each request, so the test can change the active
    // link later. The optional must outlive the keep-alive, which is why tests declare it first.
    // The store is held by shared pointer in both lambdas that use it.
    DnsKeepalive::Host host(std::optional<QString>* active) {
        auto subs = subs_;
        return DnsKeepalive::Host{[active] { return *active; }, [subs] { return *subs->state(); },
                                  [subs](QString id) -> QCoro::Task<void> {
                                      auto refreshing = subs->refresh(std::move(id));
                                      co_await refreshing;
                                  }};
    }

    // The path includes its leading slash and must match the whole log entry.
    long fetches(const std::string& path) const {
        const auto lines = nginx_.requests();
        return std::count(lines.begin(), lines.end(), "GET " + path);
    }

    // Runs the event loop for a while, so that timers may fire.
    static void spin(milliseconds d) {
        // The closure is a temporary, but await() runs the loop to the end within the same
        // statement, so the closure outlives the coroutine.
        t::await([d]() -> QCoro::Task<void> {
            auto pause = QCoro::sleepFor(d);
            co_await pause;
        }());
    }

    // Members are destroyed from the bottom up: the store and storage go first, then nginx, then
    // the environment overrides, and the directory last.
    t::TempDir dir_;
    t::ScopedEnv appData_{"APPDATA", (dir_ / "roaming").string()};
    t::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    t::ScopedEnv xdgData_{"XDG_DATA_HOME", (dir_ / "xdg").string()};
    t::NginxServer nginx_{{t::NginxServer::tlsSite()}};
    std::shared_ptr<AppStorage> storage_;
    std::shared_ptr<SubscriptionsController> subs_;
};

TEST_F(DnsKeepaliveRefresh, RefreshesTheHolderAtOnceAndEveryPeriodUntilCancelled) {
    std::optional<QString> active = kDnsLink;
    DnsKeepalive keepalive(host(&active), milliseconds(300));
    // The first refresh comes at once and the next ones 300ms apart, so three take a little over
    // 600ms; the limit of ten seconds is slack for slow machines.
    keepalive.start();
    EXPECT_TRUE(keepalive.running());
    EXPECT_TRUE(t::pollUntil(
        [&] {
            // The timer and the downloads advance only while the event loop runs, so the condition
            // turns the loop itself before it looks at the log.
            spin(milliseconds(20));
            return fetches("/subs/dns") >= 3;
        },
        milliseconds(10'000)))
        << fetches("/subs/dns") << " refreshes";
    EXPECT_EQ(fetches("/subs/other"), 0);
    // The list survived the refreshes unchanged; without the exact link in it later ticks would
    // find no holder.
    ASSERT_EQ(subs_->state()->front().configUris, QStringList{kDnsLink});

    keepalive.cancel();
    EXPECT_FALSE(keepalive.running());
    spin(milliseconds(200));  // a refresh already under way ends
    const long settled = fetches("/subs/dns");
    // More than three periods, so a timer that survived cancel() would show in the log.
    spin(milliseconds(1000));
    EXPECT_EQ(fetches("/subs/dns"), settled);
}

TEST_F(DnsKeepaliveRefresh, TicksThatRefreshNothing) {
    struct Case {
        const char* name;
        std::optional<QString> active;
    };
    const Case cases[] = {
        {"a DNS-only link no subscription holds", QStringLiteral("dns://8.8.8.8?type=tcp#Nobody")},
        {"a connection that is not DNS-only", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QString> active = c.active;
        // start() is not called, and the period of a minute is far beyond the test, so a request
        // in the log could come only from the single tick below.
        DnsKeepalive keepalive(host(&active), milliseconds(60'000));
        t::await(keepalive.tick());
        spin(milliseconds(100));
        // The whole log is checked, so a refresh of either subscription fails the case. Both cases
        // share the server, and the first one has to leave it empty for the second.
        EXPECT_TRUE(nginx_.requests().empty());
    }
}

}  // namespace
}  // namespace harlix
