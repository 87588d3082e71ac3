// The warm probe's handshake against OpenSSL's own test server (openssl s_server, tracing the
// handshake) that allows only some key-exchange groups: the probe's first key share is X25519,
// and a peer without X25519 still gets a handshake on one of the other groups.
#include "vpn_core/measure/warm_probe_conn.h"

#include "support/child_program.h"
#include "support/net_namespace.h"
#include "support/netns_thread.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/socket_probe.h"
#include "support/speed_host.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace harlix {
namespace {

using std::chrono::milliseconds;
using Conn = WarmProbe::_Conn;

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WarmProbeGroupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useSpeedHost();
        ASSERT_TRUE(ns_.ok()) << ns_.error();
        ASSERT_TRUE(ns_.ip({"link", "set", "lo", "up"})) << ns_.error();
        ns_.setHosts("127.0.0.1 localhost " + std::string(test::kSpeedHost) + "\n");
        // A certificate for the speed-test host from the committed test CA, which the probe
        // trusts through HARLIX_EXTRA_CA.
        const std::string d = dir_.path().string();
        std::ofstream(dir_ / "san.ext") << "subjectAltName=DNS:" << test::kSpeedHost << "\n";
        const test::RunResult request = test::runProgram(
            {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
             std::string("/CN=") + test::kSpeedHost, "-keyout", d + "/key.pem", "-out", d + "/req.csr"});
        ASSERT_EQ(request.code, 0) << request.errors;
        const test::RunResult sign = test::runProgram(
            {"openssl", "x509", "-req", "-in", d + "/req.csr", "-CA", test::fixture("tls/ca.pem").string(),
             "-CAkey", test::fixture("tls/ca-key.pem").string(), "-CAcreateserial", "-CAserial",
             d + "/ca.srl", "-days", "2", "-extfile", d + "/san.ext", "-out", d + "/cert.pem"});
        ASSERT_EQ(sign.code, 0) << sign.errors;
        inside_ = std::make_unique<test::ThreadInNamespace>(ns_);
        ASSERT_TRUE(inside_->ok()) << inside_->error();
        test::qtApp();
    }
    void TearDown() override { inside_.reset(); }

    // s_server on port 443 with only these groups; its trace goes to a log of its own, unbuffered
    // so that it can be read while the server runs.
    bool serve(const std::string& groups, test::ChildProgram& server, const std::string& log) {
        const std::string d = dir_.path().string();
        if (!server.start(
                ns_.inside({"stdbuf", "-o0", "openssl", "s_server", "-accept", "443", "-cert",
                            d + "/cert.pem", "-key", d + "/key.pem", "-groups", groups, "-www", "-trace"}),
                (dir_ / log).string()))
            return false;
        return test::pollUntil([] { return test::tcpPortAnswers("127.0.0.1", 443); },
                               std::chrono::seconds(5));
    }

    // The groups of the client's key shares, in the order the ClientHello lists them.
    std::string offeredShares(const std::string& log) const {
        const std::string trace = readAll(dir_ / log);
        const auto hello = trace.find("ClientHello");
        const auto shares = trace.find("extension_type=key_share", hello);
        if (hello == std::string::npos || shares == std::string::npos) return "no key share in the trace";
        const auto end = trace.find("extension_type=", shares + 1);
        std::string found;
        for (auto at = trace.find("NamedGroup: ", shares); at != std::string::npos && at < end;
             at = trace.find("NamedGroup: ", at + 1)) {
            const auto from = at + 12;
            found += (found.empty() ? "" : " ") + trace.substr(from, trace.find(' ', from) - from);
        }
        return found;
    }

    test::NetNamespace ns_{"groups"};
    test::TempDir dir_{"harlix-groups"};
    std::unique_ptr<test::ThreadInNamespace> inside_;
};

TEST_F(WarmProbeGroupsTest, FirstKeyShareIsX25519AndAPeerWithoutItStillShakesHands) {
    struct Case {
        std::string name;
        std::string serverGroups;
    };
    const Case cases[] = {
        {"X25519 and P-384", "X25519:P-384"},
        {"only P-384", "P-384"},
        {"only P-256", "P-256"},
    };
    for (const Case& c : cases) {
        const std::string log = c.serverGroups + ".log";
        test::ChildProgram server;
        ASSERT_TRUE(serve(c.serverGroups, server, log)) << c.name << ": " << readAll(dir_ / log);
        const Conn::Opened opened = test::await(Conn::open("DIRECT", milliseconds(5000)));
        EXPECT_TRUE(opened.conn) << c.name << ": " << (opened.error ? opened.error->text.toStdString() : "");
        if (opened.conn) {
            const Conn::Got got = test::await(opened.conn->get(milliseconds(3000)));
            EXPECT_FALSE(got.error) << c.name << ": " << got.error->toStdString();
            opened.conn->close();
        }
        const std::string shares = offeredShares(log);
        EXPECT_EQ(shares.rfind("ecdh_x25519", 0), 0u) << c.name << ": " << shares;
        server.stop();
    }
}

}  // namespace
}  // namespace harlix
