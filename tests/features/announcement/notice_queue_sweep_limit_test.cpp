// A latency sweep that never ends holds the first notice back for 45 s, no longer.
#include "core/endpoint/endpoint_pins.h"
#include "features/announcement/recording_presenter.h"
#include "features/announcement/startup_notice_queue.h"
#include "support/backend_providers.h"

#include <gtest/gtest.h>

using namespace harlix;
namespace t = harlix::test;
using namespace std::chrono_literals;

namespace {

// Serves one announcement from a local backend and starts the notice queue while a sweep reports
// itself as running for the whole test. The queue can then get past its wait by its own limit
// alone, and the time the presenter recorded shows when it did. The test runs on real time, so it
// takes more than 45 s.
const char* const kSite = R"(
    location = /api/announcement {
        default_type application/json;
        return 200 '{"announcement":{"id":"n1","title":"Hello"}}';
    }
)";

TEST(NoticeQueueSweepLimit, TheFirstNoticeComesPast45sOfASweep) {
    t::FakeBackend::Options options;
    options.sites.push_back({"127.0.0.2", 443, {"api.test"}, kSite});
    t::BackendProviders providers(std::move(options), Json{{"defaultBackendOrigin", "https://api.test"}});
    ASSERT_TRUE(providers.ok()) << providers.backend().error();
    EndpointPins::replaceAll({{"api.test", "127.0.0.2"}});
    providers.container().set(appPackageProvider, AppPackageVersion{"1.4.5", ""});

    auto presenter = std::make_shared<t::RecordingPresenter>();
    NoticeQueueParts parts;
    parts.container = providers.container().link();
    parts.presenter = presenter;
    parts.opener = std::make_shared<t::RecordingOpener>();
    parts.sweeping = [] { return true; };
    auto queue = makeNoticeQueue(std::move(parts));
    // Restarted right before start(), so that atMs below measures the queue's wait and not the
    // set-up.
    presenter->clock.restart();
    queue->start();
    // The 60 s limit leaves 15 s beyond the expected 45 s for fetching and showing.
    ASSERT_TRUE(t::pollUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return !presenter->shown.empty();
        },
        60s, 1ms));
    EXPECT_GT(presenter->shown[0].atMs, 45000);
    EXPECT_EQ(presenter->shown[0].title, QStringLiteral("Hello"));
}

}  // namespace
