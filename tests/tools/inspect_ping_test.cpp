// harlix-inspect ping, for real: the program measures the links through the stand-in engine it
// starts itself, to a SOCKS server with a password and the speed-test endpoint, inside a network
// namespace whose hosts file names the endpoint.
#include "support/net_namespace.h"
#include "support/netns_thread.h"
#include "support/njs_speed_endpoint.h"
#include "support/speed_host.h"
#include "support/standin_engine.h"
#include "support/test_paths.h"
#include "support/v2ray_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace harlix::test {
namespace {

using json = nlohmann::json;

std::vector<json> jsonLines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line, nullptr, false));
    return lines;
}

class InspectPingTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto builtin = dir_ / "builtin.json";
        std::ofstream(builtin) << json{{"speedTestHost", kSpeedHost}}.dump();
        ASSERT_TRUE(ns_.ok()) << ns_.error();
        ASSERT_TRUE(ns_.ip({"link", "set", "lo", "up"})) << ns_.error();
        ns_.setHosts(std::string("127.0.0.1 localhost ") + kSpeedHost + "\n");
        inside_ = std::make_unique<ThreadInNamespace>(ns_);
        ASSERT_TRUE(inside_->ok()) << inside_->error();
        endpoint_ = std::make_unique<NjsSpeedEndpoint>(ns_, NjsSpeedEndpoint::Options{});
        ASSERT_TRUE(endpoint_->ok()) << endpoint_->error();
        socks_ = std::make_unique<V2rayServer>(
            json{{"inbounds",
                  {{{"listen", "127.0.0.1"},
                    {"port", "@PORT0@"},
                    {"protocol", "socks"},
                    {"settings", {{"auth", "password"}, {"accounts", {{{"user", "su"}, {"pass", "sp"}}}}}}}}},
                 {"outbounds", {{{"protocol", "freedom"}}}}},
            "127.0.0.1");
        ASSERT_TRUE(socks_->ok()) << socks_->error();
    }

    RunResult ping(const std::vector<std::string>& extra, const std::string& input) const {
        std::vector<std::string> args = {"env",
                                         "HARLIX_BUILTIN=" + (dir_ / "builtin.json").string(),
                                         "HARLIX_EXTRA_CA=" + fixture("tls/ca.pem").string(),
                                         "TOLMAR_SINGBOX=" + standinProgram().string(),
                                         (binaryDir() / "bin" / "harlix-inspect").string(),
                                         "ping",
                                         "--timeout",
                                         "3"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runProgram(args, input);
    }

    std::string socksLink() const {
        return "socks5://su:sp@127.0.0.1:" + std::to_string(socks_->port()) + "#s";
    }
    std::string closedLink() const {
        return "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:" +
               std::to_string(freeLoopbackPort()) + "?security=none&type=tcp#c";
    }

    TempDir dir_{"harlix-inspect-ping"};
    NetNamespace ns_{"iping"};
    std::unique_ptr<ThreadInNamespace> inside_;
    std::unique_ptr<NjsSpeedEndpoint> endpoint_;
    std::unique_ptr<V2rayServer> socks_;
};

TEST_F(InspectPingTest, ASweepPrintsEachReportAndTheResultsLast) {
    const RunResult run = ping({}, socksLink() + "\n\n" + closedLink() + "\n");
    ASSERT_EQ(run.code, 0) << run.errors;
    const std::vector<json> lines = jsonLines(run.output);
    ASSERT_EQ(lines.size(), 4u) << run.output;
    // The reachable entry is reported in the first pass; the refusing one after its third.
    EXPECT_EQ(lines[0]["result"], 0) << run.output;
    EXPECT_TRUE(lines[0]["delay"].is_number()) << run.output;
    EXPECT_EQ(lines[1], (json{{"pinged", true}}));
    EXPECT_EQ(lines[2], (json{{"result", 1}, {"delay", nullptr}}));
    ASSERT_TRUE(lines[3]["results"].is_array()) << run.output;
    EXPECT_EQ(lines[3]["results"][0], lines[0]["delay"]);
    EXPECT_TRUE(lines[3]["results"][1].is_null());
}

TEST_F(InspectPingTest, OneLinkPrintsItsDelayOrItsError) {
    struct Case {
        std::string name;
        std::string link;
        std::string key;
        std::string text;  // part of the error
    };
    const Case cases[] = {
        {"socks with its password", socksLink(), "delay", ""},
        {"a refusing server, through the engine", closedLink(), "error", "proxy refused"},
        {"not a link", "nonsense", "error", "invalid config"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = ping({"--one"}, c.link + "\n");
        ASSERT_EQ(run.code, 0) << run.errors;
        const std::vector<json> lines = jsonLines(run.output);
        ASSERT_EQ(lines.size(), 1u) << run.output;
        ASSERT_TRUE(lines[0].contains(c.key)) << run.output;
        if (!c.text.empty()) {
            EXPECT_NE(lines[0][c.key].get<std::string>().find(c.text), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace harlix::test
