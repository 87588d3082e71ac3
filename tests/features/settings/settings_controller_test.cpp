#include "features/settings/settings_controller.h"
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/measure/real_ping.h"
#include "vpn_core/measure/tcping.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace harlix {
namespace {

struct ClampCase {
    std::string name;
    Json value;
    int seconds;
};

TEST(SettingsController, ClampPingTimeoutRoundsAndHoldsWithinTwoToTwenty) {
    const ClampCase cases[] = {
        {"below the floor", 1, 2},
        {"above the ceiling", 25, 20},
        {"a text", "7", 6},
        {"null", nullptr, 6},
        {"a list", Json::array({8}), 6},
        {"a boolean", true, 6},
        {"a whole number inside", 9, 9},
        {"a half rounds up", 6.5, 7},
        {"just below a half", 6.49, 6},
        {"a negative half rounds away from zero, then the floor", -2.5, 2},
        {"the floor itself", 2, 2},
        {"the ceiling itself", 20, 20},
        {"a half just under the ceiling", 19.5, 20},
        {"a huge number", 1e300, 20},
        {"infinity", std::numeric_limits<double>::infinity(), 20},
        {"minus infinity", -std::numeric_limits<double>::infinity(), 2},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 6},
        {"a large unsigned", std::numeric_limits<std::uint64_t>::max(), 20},
    };
    for (const ClampCase& c : cases) EXPECT_EQ(clampPingTimeout(c.value), c.seconds) << c.name;
}

struct ApplyCase {
    std::string name;
    Json value;
    std::chrono::milliseconds expected;
};

TEST(SettingsController, ApplyPingTimeoutSetsAllThreeTimeoutsAtOnce) {
    const ApplyCase cases[] = {
        {"one second", 1, std::chrono::seconds(2)},
        {"twenty-five seconds", 25, std::chrono::seconds(20)},
        {"a text", "soon", std::chrono::seconds(6)},
        {"ten seconds", 10, std::chrono::seconds(10)},
    };
    for (const ApplyCase& c : cases) {
        // Apart first, so that a hook that misses one of them shows.
        RealPing::setTimeout(std::chrono::milliseconds(1));
        Tcping::setTimeout(std::chrono::milliseconds(2));
        PingService::setTimeout(std::chrono::milliseconds(3));
        applyPingTimeout(c.value);
        EXPECT_EQ(RealPing::timeout(), c.expected) << c.name;
        EXPECT_EQ(Tcping::timeout(), c.expected) << c.name;
        EXPECT_EQ(PingService::timeout(), c.expected) << c.name;
    }
}

TEST(SettingsController, ApplyPingDnsTakesATextAndKeepsThePreviousForBlanks) {
    applyPingDns(QStringLiteral("  udp://9.9.9.9  "));
    EXPECT_EQ(PingService::pingDnsServer(), QStringLiteral("udp://9.9.9.9"));
    for (const char* blank : {"", "   ", "\t\n"}) {
        applyPingDns(QString::fromLatin1(blank));
        EXPECT_EQ(PingService::pingDnsServer(), QStringLiteral("udp://9.9.9.9")) << '"' << blank << '"';
    }
    applyPingDns(QStringLiteral("tls://1.0.0.1"));
    EXPECT_EQ(PingService::pingDnsServer(), QStringLiteral("tls://1.0.0.1"));
}

}  // namespace
}  // namespace harlix
