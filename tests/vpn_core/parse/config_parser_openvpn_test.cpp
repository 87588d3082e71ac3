#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/openvpn_profile.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace harlix;

namespace {

QString ovpnFixture(const char* name) {
    return QString::fromStdString(test::fixtureText(std::string("openvpn/") + name));
}

// What the reader keeps: the trimmed text (byte-order mark gone) with one final line feed.
QString kept(const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith(QChar(0xFEFF))) t.remove(0, 1);
    return t + QLatin1Char('\n');
}

struct FixtureServer {
    const char* file;
    const char* host;
    qint64 port;
};

const FixtureServer kFixtures[] = {
    {"cert_udp.ovpn", "vpn.example.com", 1194}, {"userpass_tcp.ovpn", "198.51.100.7", 443},
    {"connections.ovpn", "203.0.113.10", 1194}, {"pkcs12_v2.ovpn", "vpn.example.com", 1194},
    {"tap.ovpn", "192.0.2.44", 1194},           {"inline_auth.ovpn", "vpn.example.com", 1194},
};

TEST(OpenVpnEntries, ShareLinkWithName) {
    for (const FixtureServer& c : kFixtures) {
        SCOPED_TRACE(c.file);
        const QString text = ovpnFixture(c.file);
        const QString link = OpenVpnProfile::toShareUri(text, QStringLiteral("Office 2"));
        const std::optional<ProxyProfile> p =
            ConfigParser::parse(QStringLiteral("  ") + link + QStringLiteral("\n"));
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->type, ProxyType::openvpn);
        EXPECT_EQ(p->server, QLatin1String(c.host));
        EXPECT_EQ(p->port, c.port);
        EXPECT_EQ(p->tag, QStringLiteral("Office 2"));
        EXPECT_TRUE(p->hasName);
        EXPECT_EQ(p->raw, link);
        EXPECT_EQ(p->ovpnConfig, kept(text));
        EXPECT_EQ(p->ovpnConfigText(), kept(text));
    }
}

TEST(OpenVpnEntries, ProfileTextGetsABuiltLink) {
    for (const FixtureServer& c : kFixtures) {
        SCOPED_TRACE(c.file);
        const QString text = ovpnFixture(c.file);
        const std::optional<ProxyProfile> p = ConfigParser::parse(text);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->type, ProxyType::openvpn);
        EXPECT_EQ(p->server, QLatin1String(c.host));
        EXPECT_EQ(p->port, c.port);
        EXPECT_EQ(p->tag, QLatin1String(c.host));
        EXPECT_FALSE(p->hasName);
        EXPECT_EQ(p->raw, OpenVpnProfile::toShareUri(kept(text)));
        EXPECT_FALSE(p->raw.contains(QLatin1Char('#')));
        EXPECT_EQ(p->ovpnConfig, kept(text));
        // The built link reads back to the same profile text.
        EXPECT_EQ(ConfigParser::parse(p->raw)->ovpnConfig, p->ovpnConfig);

        const std::vector<ProxyProfile> list = ConfigParser::parseSubscription(text);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front().raw, p->raw);
        // A subscription body that is the profile in base64 is decoded first.
        const QString b64 = QString::fromLatin1(text.toUtf8().toBase64());
        const std::vector<ProxyProfile> decoded = ConfigParser::parseSubscription(b64);
        ASSERT_EQ(decoded.size(), 1u);
        EXPECT_EQ(decoded.front().ovpnConfig, p->ovpnConfig);
    }
}

TEST(OpenVpnEntries, RefusedInputs) {
    const QString noRemote = QStringLiteral("client\ndev tun\n<ca>\nx\n</ca>\n");
    const QString wg =
        QStringLiteral("[Interface]\nPrivateKey = x\nremote 192.0.2.1\n[Peer]\nPublicKey = y\n");
    const struct {
        const char* name;
        QString input;
    } cases[] = {
        {"profile text without a remote", noRemote},
        {"link of a profile without a remote", OpenVpnProfile::toShareUri(noRemote, QStringLiteral("n"))},
        {"link of text that is no profile", OpenVpnProfile::toShareUri(QStringLiteral("hello\nworld\n"))},
        {"link of a WireGuard file", OpenVpnProfile::toShareUri(wg)},
        {"body that is no base64", QStringLiteral("ovpn://%%%#name")},
        {"empty body", QStringLiteral("openvpn://#name")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ConfigParser::parse(c.input).has_value()) << c.name;
        EXPECT_TRUE(ConfigParser::parseSubscription(c.input).empty()) << c.name;
    }
    // One line is a profile for a subscription body, but parse wants a line feed.
    const QString oneLine = QStringLiteral("remote 192.0.2.1 1194");
    EXPECT_FALSE(ConfigParser::parse(oneLine).has_value());
    EXPECT_EQ(ConfigParser::parseSubscription(oneLine).size(), 1u);
}

TEST(OpenVpnEntries, SchemesAndNames) {
    const QString text = ovpnFixture("cert_udp.ovpn");
    const QString body = OpenVpnProfile::toShareUri(text).mid(7);
    const struct {
        QString link;
        const char* tag;
        bool hasName;
    } cases[] = {
        {QStringLiteral("OPENVPN://") + body, "vpn.example.com", false},
        {QStringLiteral("oVpN://") + body + QStringLiteral("#"), "vpn.example.com", false},
        {QStringLiteral("ovpn://") + body + QStringLiteral("#%E2%9C%93%20ok"), "✓ ok", true},
        {QStringLiteral("ovpn://") + body + QStringLiteral("#50%"), "50%", true},
    };
    for (const auto& c : cases) {
        const std::optional<ProxyProfile> p = ConfigParser::parse(c.link);
        ASSERT_TRUE(p.has_value()) << c.tag;
        EXPECT_EQ(p->tag, QString::fromUtf8(c.tag));
        EXPECT_EQ(p->hasName, c.hasName) << c.tag;
        EXPECT_EQ(p->raw, c.link);
    }
}

TEST(OpenVpnEntries, ConfigTextGetter) {
    const QString text = kept(ovpnFixture("connections.ovpn"));
    ProxyProfile fromLink;
    fromLink.type = ProxyType::openvpn;
    fromLink.raw = OpenVpnProfile::toShareUri(text, QStringLiteral("x"));
    EXPECT_EQ(fromLink.ovpnConfigText(), text);

    ProxyProfile stored = fromLink;
    stored.ovpnConfig = QStringLiteral("client\n");
    EXPECT_EQ(stored.ovpnConfigText(), QStringLiteral("client\n"));

    ProxyProfile broken = fromLink;
    broken.raw = QStringLiteral("ovpn://@@@");
    EXPECT_EQ(broken.ovpnConfigText(), QString());

    // Only an OpenVPN entry reads its link, even when another kind's raw happens to decode.
    ProxyProfile other = fromLink;
    other.type = ProxyType::vless;
    EXPECT_EQ(other.ovpnConfigText(), QString());
}

TEST(OpenVpnEntries, ReadersRunOnManyThreads) {
    std::vector<QString> inputs;
    std::vector<QString> expected;
    for (const FixtureServer& c : kFixtures) {
        const QString text = ovpnFixture(c.file);
        inputs.push_back(text);
        inputs.push_back(OpenVpnProfile::toShareUri(text, QString::fromLatin1(c.file)));
    }
    for (const QString& in : inputs) expected.push_back(ConfigParser::parse(in)->raw);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                for (size_t i = 0; i < inputs.size(); ++i) {
                    const std::optional<ProxyProfile> p = ConfigParser::parse(inputs[i]);
                    if (!p || p->raw != expected[i]) ++mismatches;
                }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
