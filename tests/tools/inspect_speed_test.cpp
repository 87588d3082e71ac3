// harlix-inspect speed inside a network namespace with the speed-test endpoint (nginx with its
// JavaScript module) on its loopback, directly and through tinyproxy as proxy mode's route.
#include "support/net_namespace.h"
#include "support/njs_speed_endpoint.h"
#include "support/speed_host.h"
#include "support/test_paths.h"
#include "support/tinyproxy_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

class InspectSpeed : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can count on a
    // working namespace.
    void SetUp() override {
        ASSERT_TRUE(ns_.ok()) << ns_.error();
        // A new network namespace starts with its loopback down, and the endpoint and the proxy
        // are reached over it.
        ASSERT_TRUE(ns_.ip({"link", "set", "lo", "up"})) << ns_.error();
        // The speed host then resolves to the loopback, where the local endpoint answers for it.
        ns_.setHosts(std::string("127.0.0.1 localhost ") + test::kSpeedHost + "\n");
        std::ofstream(dir_ / "builtin.json") << "{\"speedTestHost\": \"" << test::kSpeedHost << "\"}\n";
    }

    // The JSON lines of one run, and its exit code.
    std::vector<nlohmann::json> speed(const std::vector<std::string>& route, int* code) {
        // `env` sets the two variables for this run alone; the route goes last, after the window
        // option.
        std::vector<std::string> args = {"env",
                                         "HARLIX_BUILTIN=" + (dir_ / "builtin.json").string(),
                                         "HARLIX_EXTRA_CA=" + test::fixture("tls/ca.pem").string(),
                                         (test::binaryDir() / "bin" / "harlix-inspect").string(),
                                         "speed",
                                         "--window",
                                         "1500"};
        args.insert(args.end(), route.begin(), route.end());
        const test::RunResult r = ns_.run(args);
        *code = r.code;
        std::vector<nlohmann::json> lines;
        std::istringstream in(r.output);
        // A line that is not JSON is kept as a discarded value instead of throwing, so the count
        // of lines still matches the output.
        for (std::string line; std::getline(in, line);)
            lines.push_back(nlohmann::json::parse(line, nullptr, false));
        return lines;
    }

    test::NetNamespace ns_{"ispeed"};
    test::TempDir dir_{"inspect-speed"};
};

TEST_F(InspectSpeed, PrintsEveryEventThenTheResult) {
    test::NjsSpeedEndpoint endpoint(ns_, {});
    ASSERT_TRUE(endpoint.ok()) << endpoint.error();
    test::TinyproxyServer proxy(ns_, {});
    ASSERT_TRUE(proxy.ok()) << proxy.error();
    struct Case {
        std::string name;
        std::vector<std::string> route;
    };
    const Case cases[] = {
        {"no route is direct", {}},
        {"proxy mode's route in one argument", {"PROXY 127.0.0.1:" + std::to_string(proxy.options().port)}},
    };
    for (const Case& c : cases) {
        int code = -1;
        const auto lines = speed(c.route, &code);
        EXPECT_EQ(code, 0) << c.name;
        // Reading the entry before the last needs at least two lines; three leave the preparing
        // event distinct from the done event and the result.
        ASSERT_GE(lines.size(), 3u) << c.name;
        EXPECT_EQ(lines.front().value("phase", ""), "SpeedPhase.preparing") << c.name;
        const nlohmann::json& done = lines[lines.size() - 2];
        EXPECT_EQ(done.value("phase", ""), "SpeedPhase.done") << c.name;
        const nlohmann::json& result = lines.back();
        ASSERT_TRUE(result.contains("latencyMs")) << c.name << ": " << result.dump();
        EXPECT_GE(result["latencyMs"].get<int>(), 1) << c.name;
        // The result must repeat the figures of the done event, not come from another measurement.
        EXPECT_EQ(done["pingMs"], result["latencyMs"]) << c.name;
        ASSERT_TRUE(result["downMbps"].is_number()) << c.name;
        EXPECT_GT(result["downMbps"].get<double>(), 0) << c.name;
        EXPECT_TRUE(result["upMbps"].is_number()) << c.name;
        EXPECT_EQ(done["downMbps"], result["downMbps"]) << c.name;
    }
    // The endpoint can also be reached directly, so a run that ignored its route would pass the
    // loop; the CONNECT in the log shows that the proxy was used.
    EXPECT_NE(proxy.log().find("CONNECT"), std::string::npos) << proxy.log();
}

// The hosts entry still sends the speed host to the loopback, but this test starts no endpoint
// there, so the attempt ends as unreachable.
TEST_F(InspectSpeed, NoEndpointPrintsTheError) {
    int code = -1;
    const auto lines = speed({}, &code);
    EXPECT_EQ(code, 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().value("error", ""), "SpeedTestError(unreachable)");
}

}  // namespace
}  // namespace harlix
