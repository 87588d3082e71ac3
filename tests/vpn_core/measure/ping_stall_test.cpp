// Stall verdicts of a sweep, for real: the speed-test endpoint sends 100 KiB of every download and
// then nothing, and the stand-in engine carries each entry to it.
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/measure/real_ping.h"

#include "support/closing_listener.h"
#include "support/net_namespace.h"
#include "support/netns_thread.h"
#include "support/njs_speed_endpoint.h"
#include "support/qt_app.h"
#include "support/speed_host.h"
#include "support/standin_engine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace harlix {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

class PingStallTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto builtin = dir_ / "builtin.json";
        std::ofstream(builtin) << json{{"speedTestHost", test::kSpeedHost}}.dump();
        ::setenv("HARLIX_BUILTIN", builtin.c_str(), 1);
        ::setenv("HARLIX_EXTRA_CA", test::fixture("tls/ca.pem").c_str(), 1);
        std::filesystem::create_directories(dir_ / "engine");
        const auto engine = test::installStandin(dir_ / "engine");
        // The temporary stream closes with this statement, so the file is complete before anything
        // can start the engine.
        std::ofstream(dir_ / "engine" / "standin.json") << json{{"carry_unspoken", true}}.dump();
        ::setenv("TOLMAR_SINGBOX", engine.c_str(), 1);
        ::setenv("SINGBOX_STANDIN_TRACE", (dir_ / "trace.jsonl").c_str(), 1);
        test::qtApp();
        ASSERT_TRUE(ns_.ok()) << ns_.error();
        // A new network namespace starts with its loopback down, and everything here talks over
        // 127.0.0.1.
        ASSERT_TRUE(ns_.ip({"link", "set", "lo", "up"})) << ns_.error();
        // Maps the speed-test host to loopback, so looking it up inside the namespace leads to the
        // local endpoint.
        ns_.setHosts(std::string("127.0.0.1 localhost ") + test::kSpeedHost + "\n");
        inside_ = std::make_unique<test::ThreadInNamespace>(ns_);
        ASSERT_TRUE(inside_->ok()) << inside_->error();
        test::NjsSpeedEndpoint::Options options;
        // 100 * 1024 is 102400 bytes, the amount the expected verdict names as 100 KB.
        options.pauseAfter = 100 * 1024;
        endpoint_ = std::make_unique<test::NjsSpeedEndpoint>(ns_, options);
        ASSERT_TRUE(endpoint_->ok()) << endpoint_->error();
        // Has to come after the thread has entered the namespace; a socket belongs to the
        // namespace it was created in.
        plain_ = std::make_unique<test::ClosingListener>();
        PingService::setTimeout(3s);
    }

    // Connections the engine carried so far: one per latency probe, one per stall check (nginx
    // logs a paused download only when it gives up on it).
    int carried() const {
        // The trace grows over the whole test, so callers compare two readings. A trace that does
        // not exist yet counts as zero.
        int n = 0;
        std::ifstream in(dir_ / "trace.jsonl");
        for (std::string line; std::getline(in, line);)
            if (json::parse(line, nullptr, false).value("kind", "") == "forward") ++n;
        return n;
    }

    test::TempDir dir_{"harlix-stall"};
    // Members are destroyed in reverse order, so the listener, the endpoint and the thread go
    // before the namespace they use, and the folder goes last.
    test::NetNamespace ns_{"stall"};
    std::unique_ptr<test::ThreadInNamespace> inside_;
    std::unique_ptr<test::NjsSpeedEndpoint> endpoint_;
    std::unique_ptr<test::ClosingListener> plain_;  // made inside the namespace
};

struct Sweep {
    RealPing::Delays delays;
    std::vector<std::pair<int, QString>> stalls;
};

Sweep sweep(const QStringList& links) {
    Sweep s;
    s.delays = test::await(RealPing::pingBatch(
        links, PingCancelToken{}, [](int, std::optional<int>) {},
        [&s](int i, QString verdict) { s.stalls.emplace_back(i, verdict); }));
    return s;
}

// The indices of the 8 smallest delays, equal ones in the links' order.
std::set<int> fastest(const RealPing::Delays& delays) {
    // Links without a delay are left out before sorting. Delays of 30, none, 20 and 20 give the
    // indices 0, 2, 3, which sort to 2, 3, 0; the stable sort keeps 2 ahead of 3.
    std::vector<int> order;
    for (int i = 0; i < static_cast<int>(delays.size()); ++i)
        if (delays[static_cast<std::size_t>(i)]) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&delays](int a, int b) {
        return *delays[static_cast<std::size_t>(a)] < *delays[static_cast<std::size_t>(b)];
    });
    order.resize(std::min<std::size_t>(order.size(), 8));
    return {order.begin(), order.end()};
}

TEST_F(PingStallTest, TheEightFastestAreCheckedAndTheirVerdictsKept) {
    QStringList links;
    // All ten links lead to the same listener and differ only in the name after '#', so their
    // delays lie close together and the fastest 8 may change from one sweep to the next.
    for (int i = 0; i < 10; ++i)
        links.append(
            QStringLiteral("vless://11111111-2222-3333-4444-555555555555@127.0.0.1:%1?security=none#v%2")
                .arg(plain_->port())
                .arg(i));
    // Stall verdicts outlive a single sweep, so any kept for these links are dropped before
    // counting starts.
    RealPing::forgetStallChecks(links);

    const int before = carried();
    const Sweep first = sweep(links);
    for (const std::optional<int>& d : first.delays)
        ASSERT_TRUE(d.has_value()) << "the stall is in downloads only";
    const std::set<int> checked = fastest(first.delays);
    std::set<int> stalled;
    for (const auto& [index, verdict] : first.stalls) {
        EXPECT_EQ(verdict, QStringLiteral("stalled after 100 KB"));
        stalled.insert(index);
    }
    EXPECT_EQ(first.stalls.size(), 8u) << "each verdict once";
    EXPECT_EQ(stalled, checked) << "the 8 fastest, and only they";
    // Ten latency probes and eight stall checks make 18 connections.
    EXPECT_EQ(carried() - before, 10 + 8);

    // Within the reuse time a verdict comes from what was kept; only newcomers to the 8 fastest
    // are checked.
    const int middle = carried();
    const Sweep second = sweep(links);
    const std::set<int> now = fastest(second.delays);
    // If link 9 pushes link 2 out of the fastest 8, there is one newcomer and the sweep costs 11
    // connections. The other seven verdicts are reported again from what was kept, so there are
    // still 8.
    int newcomers = 0;
    for (int i : now) newcomers += checked.count(i) ? 0 : 1;
    EXPECT_EQ(second.stalls.size(), 8u);
    EXPECT_EQ(carried() - middle, 10 + newcomers);

    RealPing::forgetStallChecks(links);
    const int last = carried();
    const Sweep third = sweep(links);
    EXPECT_EQ(third.stalls.size(), 8u);
    EXPECT_EQ(carried() - last, 10 + 8) << "forgotten links are checked afresh";
}

}  // namespace
}  // namespace harlix
