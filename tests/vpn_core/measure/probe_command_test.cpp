#include "support/dnsmasq_server.h"
#include "support/net_namespace.h"
#include "support/nginx_server.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

std::string inspect() { return (test::binaryDir() / "bin" / "harlix-inspect").string(); }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(ProbeCommand, PrintsOneResultLinePerProfileOfTheInput) {
    test::DnsmasqServer dns(
        std::vector<test::DnsmasqServer::Record>{{"connectivitycheck.gstatic.com", "192.0.2.1"}});
    ASSERT_TRUE(dns.ok()) << dns.error();
    const std::string at = dns.address() + ":" + std::to_string(dns.port());
    const int closed = test::freePort("127.0.0.2");
    const std::string closedAt = "127.0.0.2:" + std::to_string(closed);
    const std::string input = "socks5://u:p@" + at +
                              "#tcp\n"
                              "this line is no profile\n"
                              "dns://" +
                              at +
                              "#udp\n"
                              "trojan://pw@" +
                              closedAt +
                              "#closed\n"
                              "dns://127.0.0.2?type=quic#quic\n";
    const test::RunResult run = test::runProgram({inspect(), "probe", "--timeout", "2"}, input);
    ASSERT_EQ(run.code, 0) << run.errors;
    const std::vector<std::string> got = lines(run.output);
    ASSERT_EQ(got.size(), 4u) << run.output;
    const nlohmann::json tcp = nlohmann::json::parse(got[0]);
    ASSERT_TRUE(tcp.contains("delay")) << got[0];
    EXPECT_EQ(tcp.size(), 1u);
    EXPECT_TRUE(tcp["delay"].is_number_integer());
    EXPECT_TRUE(nlohmann::json::parse(got[1]).contains("delay")) << got[1];
    EXPECT_EQ(got[2], "{\"error\":\"Connection refused (" + closedAt + ")\"}");
    EXPECT_EQ(got[3], "{\"error\":\"dns probe unavailable\"}");
}

TEST(ProbeCommand, RefusesUnknownArgumentsWithItsUsage) {
    const test::RunResult run = test::runProgram({inspect(), "probe", "--fast"});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.errors.find("usage: harlix-inspect probe"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("--assume-tunnel  test aid"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace harlix
