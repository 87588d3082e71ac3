/*
 * Runs OpenVPN servers with different control-channel protection and checks which client profiles
 * get a delay from the probe and which end in a timeout. The fixture makes two static keys before
 * the test, and server() turns the kind a table row asks for into a running server. Rows of the
 * same kind stand next to each other, so the loop starts each kind once. Each row appends its
 * directives and key block to a plain UDP profile and compares the probe's result with the
 * expected error text.
 */
#include "vpn_core/measure/openvpn_ping.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>

#include "support/openvpn_keygen.h"
#include "support/openvpn_server.h"
#include "support/qt_app.h"
#include "vpn_core/measure/openvpn_probe_texts.h"

namespace harlix {
namespace {

using namespace std::chrono_literals;
using test::block;

enum class Server { plain, authSha256Direction0, authBidirectional, crypt };

// Real OpenVPN servers, each with one kind of control-channel protection, probed as a client
// profile of each row would be.
class OpenVpnProbeServers : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        std::string why;
        // Skipping here also keeps the test body from running, so the body can count on both keys
        // being filled in.
        if (!test::canUseNetns(why)) GTEST_SKIP() << why;
        serverKey_ = test::generateStaticKey(keys_ / "server.key");
        otherKey_ = test::generateStaticKey(keys_ / "other.key");
        if (serverKey_.empty() || otherKey_.empty()) GTEST_SKIP() << "openvpn --genkey did not run";
    }

    // Started on first use; one at a time, since they share the namespace's addresses.
    test::OpenVpnServer& server(Server kind) {
        if (running_ && kind_ == kind) return *running_;
        // The old server has to go first: the assignment below builds the new one before it would
        // release the old, and the two would then claim the same addresses.
        running_.reset();
        test::OpenVpnServerSetup setup;
        setup.tag = "p";
        setup.linkNet = 223;
        setup.tunnelNet = 224;
        setup.tlsCrypt = kind == Server::crypt;
        const std::string key = serverKey_;
        if (kind == Server::authSha256Direction0 || kind == Server::authBidirectional) {
            // A server direction of 0 pairs with key-direction 1 in the profile. With no direction
            // on either side, both ends use the same HMAC key both ways.
            const bool directed = kind == Server::authSha256Direction0;
            setup.extraConfig = [key, directed](const std::filesystem::path& folder) {
                // The temporary stream closes at the end of this statement, so the key is written
                // out before the returned directive names its path.
                std::ofstream(folder / "ta.key") << key;
                return "tls-auth " + (folder / "ta.key").string() + (directed ? " 0\nauth SHA256\n" : "\n");
            };
        }
        running_ = std::make_unique<test::OpenVpnServer>(setup);
        kind_ = kind;
        return *running_;
    }

    test::TempDir keys_{"harlix-ovpn-keys"};
    std::string serverKey_;
    std::string otherKey_;
    std::unique_ptr<test::OpenVpnServer> running_;
    Server kind_ = Server::plain;
};

TEST_F(OpenVpnProbeServers, GetsAnAnswerOnlyWithTheServersKeyAndDirection) {
    const QString serverKey = QString::fromStdString(serverKey_);
    const QString otherKey = QString::fromStdString(otherKey_);
    const QString cryptKey = QString::fromStdString(test::OpenVpnServer::fixture("tls-crypt.key"));
    // An OpenVPN server drops a packet that fails its tls-auth or tls-crypt check without
    // replying, so a wrong key, direction or digest shows as a timeout, not as a refusal.
    struct Case {
        const char* name;
        Server server;
        QString extra;
        QString error;  // empty: a delay
    } cases[] = {
        {"no key", Server::plain, "", ""},
        {"auth SHA256 with key-direction 1", Server::authSha256Direction0,
         "auth SHA256\nkey-direction 1\n" + block("tls-auth", serverKey), ""},
        {"auth with the server's own direction", Server::authSha256Direction0,
         "auth SHA256\nkey-direction 0\n" + block("tls-auth", serverKey), "i/o timeout"},
        {"auth with a wrong key", Server::authSha256Direction0,
         "auth SHA256\nkey-direction 1\n" + block("tls-auth", otherKey), "i/o timeout"},
        {"auth with SHA-1 where the server uses SHA-256", Server::authSha256Direction0,
         "key-direction 1\n" + block("tls-auth", serverKey), "i/o timeout"},
        {"auth without a direction on either side", Server::authBidirectional, block("tls-auth", serverKey),
         ""},
        {"crypt", Server::crypt, block("tls-crypt", cryptKey), ""},
        {"crypt with a wrong key", Server::crypt, block("tls-crypt", otherKey), "i/o timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::OpenVpnServer& s = server(c.server);
        ASSERT_TRUE(s.available()) << s.whyNot();
        const QString profile = test::udpProfile(QString::fromStdString(s.address()), s.port(), c.extra);
        const PingResult result = test::await(OpenVpnPing::probeConfigText(profile, 2000ms));
        if (c.error.isEmpty()) {
            EXPECT_TRUE(result.delay) << result.error.value_or(QString()).toStdString();
        } else {
            EXPECT_FALSE(result.delay);
            EXPECT_EQ(result.error.value_or(QString()), c.error);
        }
    }
}

}  // namespace
}  // namespace harlix
