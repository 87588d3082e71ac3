/*
 * Checks the traffic counters' arithmetic, the conversion between enum values and their names, and
 * the order and timing of Broadcast. The first two are plain calls, while Broadcast needs a Qt
 * application, because listeners are called from the event loop and not from publish.
 */
#include "vpn_core/runtime/vpn_status.h"
#include "support/qt_app.h"
#include "vpn_core/runtime/broadcast.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace harlix {
namespace {

TEST(VpnStats, DeltasAreClampedDifferences) {
    constexpr std::int64_t kMax = std::int64_t{1} << 62;
    // kBig minus -kBig does not fit in 64 bits, so delta has to reach the cap without a plain
    // subtraction.
    constexpr std::int64_t kBig = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char* name;
        std::int64_t now, before, expected;
    } cases[] = {
        {"growth", 1500, 1000, 500},     {"no change", 7, 7, 0},
        {"counter reset", 10, 90000, 0}, {"first sample", 4096, 0, 4096},
        {"past the cap", kBig, 0, kMax}, {"from far below zero", kBig, -kBig, kMax},
    };
    for (const auto& c : cases) EXPECT_EQ(VpnStats::delta(c.now, c.before), c.expected) << c.name;
    // The first counter grew by 300 - 100 = 200; the second fell from 80 to 50, which counts as 0.
    EXPECT_EQ(VpnStats::sample(300, 50, 100, 80), (VpnStats{300, 50, 200, 0}));
    EXPECT_NE(qHash(VpnStats{1, 2, 3, 4}), qHash(VpnStats{4, 3, 2, 1}));
}

TEST(VpnNames, EnginesAndModesByTheirNames) {
    EXPECT_EQ(vpnEngineName(VpnEngine::openvpn), "openvpn");
    EXPECT_EQ(vpnEngineFromName("singbox"), VpnEngine::singbox);
    EXPECT_FALSE(vpnEngineFromName("sing-box").has_value());
    EXPECT_EQ(connectionModeFromName(connectionModeName(ConnectionMode::proxy)), ConnectionMode::proxy);
    EXPECT_EQ(static_cast<int>(VpnState::error), 4);
}

TEST(Broadcast, DeliversLaterInOrderAndOnlyWhileSubscribed) {
    test::qtApp();
    QObject context;
    Broadcast<int> stream;
    std::vector<int> first, second;
    stream.publish(0);  // nobody listens yet
    auto a = stream.listen(&context, [&](const int& v) { first.push_back(v); });
    stream.publish(1);
    EXPECT_TRUE(first.empty()) << "delivery waits for the event loop";
    auto b = stream.listen(&context, [&](const int& v) { second.push_back(v); });
    stream.publish(2);
    a.cancel();  // what was published before but not yet delivered is not delivered either
    stream.publish(3);
    // Only here are listeners called. The second one joined after 1 was published, so it gets 2
    // and 3.
    QCoreApplication::processEvents();
    EXPECT_EQ(first, std::vector<int>{});
    EXPECT_EQ(second, (std::vector<int>{2, 3}));
    {
        Broadcast<int> gone;
        // The subscription moves to a stream that ends at the closing brace, so the cancel below
        // runs without its stream.
        b = gone.listen(&context, [&](const int& v) { second.push_back(v); });
    }
    b.cancel();  // outliving the stream is harmless
}

}  // namespace
}  // namespace harlix
