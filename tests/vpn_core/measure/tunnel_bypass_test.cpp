// The way around a running tunnel, for real: harlix-inspect probes from inside a network namespace
// whose only way out is a veth, while a policy rule (as a TUN engine's auto-route adds) sends
// everything else into tun0 (a TUN device nobody reads, so what enters it is lost) and nftables
// drops whatever would leave by the veth from another address than its own.
#include "support/dnsmasq_server.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

// Both addresses lie in one /24, so the main routing table has a direct route to the server over
// the veth. The tunnel's rule has to win against that route for the tests to mean anything.
constexpr char kPhysical[] = "10.213.7.1";
constexpr char kServer[] = "10.213.7.2";

// A plain connect from inside the namespace, optionally bound to a source and a device, within 1 s.
bool plainConnect(const char* source, const char* device, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // On Linux the send timeout also bounds a blocking connect. Without it, a SYN lost in tun0
    // would hold the test for the kernel's long retries.
    timeval limit{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // Ties the socket to one device, so the route look-up considers routes through that device
    // alone.
    if (device)
        ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device, static_cast<socklen_t>(std::strlen(device)));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // Binds while the port is still zero, so the kernel picks the local port. The same struct is
    // then filled again with the server's port and address, which is why those lines must come
    // after this block.
    if (source) {
        ::inet_pton(AF_INET, source, &sa.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, kServer, &sa.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return ok;
}

// The error is compared in full, so it includes the address that was really dialled.
struct ProbeCase {
    std::string name;
    std::string link;
    std::string error;  // empty: a delay
};

class TunnelBypassTest : public ::testing::Test {
protected:
    // Builds the network in the order its parts need: the veth pair, its addresses, the TUN
    // device, the route and rule that lead into it, and at last the filter. Each step is asserted,
    // because a test on a half-built network could pass or fail for the wrong reason.
    void SetUp() override {
        ASSERT_TRUE(client_.ok()) << client_.error();
        ASSERT_TRUE(server_.ok()) << server_.error();
        // The pair is created with each end already in its own namespace, so neither name appears
        // among the host's interfaces.
        const test::RunResult veth =
            test::runProgram({"ip", "link", "add", "hxphy0", "netns", client_.name(), "type", "veth", "peer",
                              "name", "hxsrv0", "netns", server_.name()});
        ASSERT_EQ(veth.code, 0) << veth.errors;
        ASSERT_TRUE(client_.ip({"addr", "add", std::string(kPhysical) + "/24", "dev", "hxphy0"}) &&
                    client_.ip({"link", "set", "hxphy0", "up"}) &&
                    server_.ip({"addr", "add", std::string(kServer) + "/24", "dev", "hxsrv0"}) &&
                    server_.ip({"link", "set", "hxsrv0", "up"}))
            << client_.error() << server_.error();
        const test::RunResult tun = client_.run({"ip", "tuntap", "add", "tun0", "mode", "tun"});
        ASSERT_EQ(tun.code, 0) << tun.errors;
        // The rule's priority of 9000 comes before the main table's 32766, so even the server's
        // on-link address goes to tun0. The local table, at priority 0, still comes first, which
        // is why loopback keeps working under the tunnel.
        ASSERT_TRUE(client_.ip({"addr", "add", "172.19.0.1/30", "dev", "tun0"}) &&
                    client_.ip({"link", "set", "tun0", "up"}) &&
                    client_.ip({"route", "add", "default", "dev", "tun0", "table", "2022"}) &&
                    client_.ip({"rule", "add", "pref", "9000", "lookup", "2022"}))
            << client_.error();
        const test::RunResult nft = client_.run({"nft", "-f", "-"},
                                                "table inet leak {\n"
                                                "  chain out {\n"
                                                "    type filter hook output priority 0; policy accept;\n"
                                                "    oifname \"hxphy0\" ip saddr != " +
                                                    std::string(kPhysical) +
                                                    " drop\n"
                                                    "  }\n"
                                                    "}\n");
        ASSERT_EQ(nft.code, 0) << nft.errors;
        // server.test leads to the real server. fake.test stands for a name answered by a tunnel's
        // fake DNS: its address belongs to no host here, so it must not be measured as if it did.
        client_.setHosts(std::string("127.0.0.1 localhost\n") + kServer +
                         " server.test\n198.18.0.9 fake.test\n");
    }

    // One JSON object per input line, from harlix-inspect probe run inside the client namespace.
    std::vector<nlohmann::json> probe(const std::vector<ProbeCase>& cases, bool assumeTunnel) const;

    test::NetNamespace client_{"bypc"};
    test::NetNamespace server_{"byps"};
};

std::vector<nlohmann::json> TunnelBypassTest::probe(const std::vector<ProbeCase>& cases,
                                                    bool assumeTunnel) const {
    std::vector<std::string> args = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "probe",
                                     "--timeout", "2"};
    // No VPN runs in this namespace, so the flag is what tells the tool to act as if one did. It
    // is also the sole difference between the two tests' calls.
    if (assumeTunnel) args.push_back("--assume-tunnel");
    std::string input;
    // One link per line; the answers are matched to the cases by position, so their order matters.
    for (const ProbeCase& c : cases) input += c.link + "\n";
    const test::RunResult run = client_.run(args, input);
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(run.code, 0) << run.errors;
    std::vector<nlohmann::json> lines;
    std::istringstream in(run.output);
    for (std::string line; std::getline(in, line);) {
        // With false as the last argument a line that isn't JSON gives a discarded value instead
        // of an exception. It is then skipped, and expectLines notices the missing entry by the
        // count.
        auto doc = nlohmann::json::parse(line, nullptr, false);
        if (doc.is_object()) lines.push_back(std::move(doc));
    }
    return lines;
}

void expectLines(const std::vector<ProbeCase>& cases, const std::vector<nlohmann::json>& got) {
    // Must be fatal: the loop below indexes got by the cases' positions.
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ProbeCase& c = cases[i];
        // No expected error means that a delay must be there; its size isn't checked, as it
        // depends on the machine.
        if (c.error.empty())
            EXPECT_TRUE(got[i].contains("delay")) << c.name << ": " << got[i].dump();
        else
            EXPECT_EQ(got[i].value("error", ""), c.error) << c.name << ": " << got[i].dump();
    }
}

TEST_F(TunnelBypassTest, WhileAFullTunnelIsUpProbesLeaveThroughThePhysicalInterface) {
    // dnsmasq answers DNS over UDP and TCP, and its TCP port also serves as the open port for the
    // socks5 links, which need no more than a completed connect to be timed.
    test::DnsmasqServer remote({{"connectivitycheck.gstatic.com", "192.0.2.1"}}, kServer, &server_);
    ASSERT_TRUE(remote.ok()) << remote.error();
    test::DnsmasqServer local({{"connectivitycheck.gstatic.com", "192.0.2.1"}}, "127.0.0.1", &client_);
    ASSERT_TRUE(local.ok()) << local.error();
    const std::string at = std::to_string(remote.port());
    const std::string localAt = std::to_string(local.port());

    // The namespace itself leaks nothing: the source address alone stays inside the tunnel's rule,
    // only the device takes a connection out.
    EXPECT_FALSE(client_.check([&] { return plainConnect(kPhysical, nullptr, remote.port()); }));
    // Tied to hxphy0, the socket finds no usable route in table 2022, whose default goes through
    // tun0, and the look-up falls through to the main table. This is the way out that the probes
    // are expected to take.
    EXPECT_TRUE(client_.check([&] { return plainConnect(kPhysical, "hxphy0", remote.port()); }));

    const std::vector<ProbeCase> cases = {
        {"a server by address", "socks5://u:p@" + std::string(kServer) + ":" + at + "#a", ""},
        {"a server by name", "socks5://u:p@server.test:" + at + "#n", ""},
        {"a name that resolves into the fake range", "socks5://u:p@fake.test:" + at + "#f",
         "not measurable while connected"},
        {"a DNS server over UDP", "dns://" + std::string(kServer) + ":" + at + "#u", ""},
        {"a DNS server over TCP", "dns://" + std::string(kServer) + ":" + at + "?type=tcp#t", ""},
        {"a loopback server is dialled as written", "socks5://u:p@127.0.0.1:" + localAt + "#l", ""},
        {"a loopback DNS server", "dns://127.0.0.1:" + localAt + "#ld", ""},
    };
    expectLines(cases, probe(cases, true));
}

// The same network without the flag: probes to the server now vanish in tun0. This proves that the
// bypass, and not a gap in the set-up, made the delays of the test above possible.
TEST_F(TunnelBypassTest, WithoutATunnelProbesFollowTheRoutesAndTheRuleTakesThemIntoTun0) {
    test::DnsmasqServer remote({{"connectivitycheck.gstatic.com", "192.0.2.1"}}, kServer, &server_);
    ASSERT_TRUE(remote.ok()) << remote.error();
    test::DnsmasqServer local({{"connectivitycheck.gstatic.com", "192.0.2.1"}}, "127.0.0.1", &client_);
    ASSERT_TRUE(local.ok()) << local.error();
    const std::string at = std::to_string(remote.port());
    const std::string localAt = std::to_string(local.port());
    const std::vector<ProbeCase> cases = {
        {"a server by address", "socks5://u:p@" + std::string(kServer) + ":" + at + "#a",
         "Connection timed out (" + std::string(kServer) + ":" + at + ")"},
        {"a name is dialled as written, into the fake range", "socks5://u:p@fake.test:" + at + "#f",
         "Connection timed out (198.18.0.9:" + at + ")"},
        {"a DNS server over UDP", "dns://" + std::string(kServer) + ":" + at + "#u", "i/o timeout"},
        {"a loopback server", "socks5://u:p@127.0.0.1:" + localAt + "#l", ""},
    };
    expectLines(cases, probe(cases, false));
}

}  // namespace
}  // namespace harlix
