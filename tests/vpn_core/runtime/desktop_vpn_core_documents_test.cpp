/*
 * Checks the static helpers DesktopVpnCore uses on documents, credentials and counters, without a
 * core, a service or an event loop. Each test passes input straight to one helper and compares
 * what comes back; the OpenVPN profiles partly come from fixture files. The tests share no state
 * and can run in any order.
 */
#include "vpn_core/runtime/desktop_vpn_core.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace harlix {
namespace {

QString ovpnFixture(const std::string& name) {
    // Binary mode keeps the profile's line endings. A fixture that cannot be opened gives an empty
    // text, not an error here.
    std::ifstream in(test::fixture("openvpn/" + name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return QString::fromStdString(text.str());
}

TEST(DesktopVpnCoreDocuments, AddsTheControllerApi) {
    struct Case {
        QString config;
        QString secret;
        QString expected;
    };
    // The controller block is replaced as a whole, so external_ui and the old secret vanish while
    // cache_file beside it stays. An "experimental" that is no object is replaced by one. Text
    // that is not a JSON object comes back unchanged. The comparison is on text, so the order of
    // the keys counts too.
    const Case cases[] = {
        {R"({"log":{},"experimental":{"cache_file":{"enabled":true},"clash_api":{"external_ui":"ui","secret":"old"}}})",
         "s3cr3t",
         R"({"log":{},"experimental":{"cache_file":{"enabled":true},"clash_api":{"external_controller":"127.0.0.1:19090","secret":"s3cr3t"}}})"},
        {R"({"experimental":"x"})", "",
         R"({"experimental":{"clash_api":{"external_controller":"127.0.0.1:19090"}}})"},
        {R"({})", "k",
         R"({"experimental":{"clash_api":{"external_controller":"127.0.0.1:19090","secret":"k"}}})"},
        {R"([1,2])", "k", R"([1,2])"},
        {"not json", "k", "not json"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopVpnCore::_withClashApi(c.config, 19090, c.secret), c.expected);
}

TEST(DesktopVpnCoreDocuments, FindsXhttpAnywhere) {
    // Only a "type" key whose value is exactly "xhttp" counts, at any depth and also inside nested
    // arrays. A tag or a key of that name, another letter case and text that is not JSON do not.
    EXPECT_TRUE(
        DesktopVpnCore::_usesXhttp(R"({"outbounds":[{"type":"vless","transport":{"type":"xhttp"}}]})"));
    EXPECT_TRUE(DesktopVpnCore::_usesXhttp(R"([[{"a":{"type":"xhttp"}}]])"));
    EXPECT_FALSE(DesktopVpnCore::_usesXhttp(R"({"outbounds":[{"type":"vless","tag":"xhttp","xhttp":1}]})"));
    EXPECT_FALSE(DesktopVpnCore::_usesXhttp(R"({"type":"XHTTP"})"));
    EXPECT_FALSE(DesktopVpnCore::_usesXhttp("type xhttp"));
}

TEST(DesktopVpnCoreDocuments, MakesSecretsOfLettersAndDigits) {
    const QString a = DesktopVpnCore::_randomToken();
    const QString b = DesktopVpnCore::_randomToken();
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
    // isLetterOrNumber also accepts letters outside ASCII, hence the second condition.
    for (QChar ch : a + b) EXPECT_TRUE(ch.isLetterOrNumber() && ch.unicode() < 128) << int(ch.unicode());
}

TEST(DesktopVpnCoreDocuments, SamplesTrafficAgainstTheLastTotals) {
    // The arguments put download before upload, the result puts upload first: totals, then deltas.
    // In the second call download grows from 500 to 800 and upload from 100 to 150, which gives
    // deltas of 50 up and 300 down.
    EXPECT_EQ(DesktopVpnCore::deltaStats(500, 100, 0, 0), (VpnStats{100, 500, 100, 500}));
    EXPECT_EQ(DesktopVpnCore::deltaStats(800, 150, 500, 100), (VpnStats{150, 800, 50, 300}));
    // A counter that went down (engine restart) gives no negative rate.
    EXPECT_EQ(DesktopVpnCore::deltaStats(10, 5, 800, 150), (VpnStats{5, 10, 0, 0}));
}

TEST(DesktopVpnCoreDocuments, EmbedsOpenVpnCredentials) {
    const QString profile = QStringLiteral("client\nremote vpn.example 1194\nauth-user-pass /etc/creds\n");
    EXPECT_EQ(DesktopVpnCore::windowsOvpnPayload(profile, std::nullopt), profile);
    const std::optional<QString> payload = DesktopVpnCore::windowsOvpnPayload(
        profile, OpenVpnCredentials(QStringLiteral("ann"), QStringLiteral("pw 1")));
    ASSERT_TRUE(payload);
    EXPECT_FALSE(payload->contains(QStringLiteral("/etc/creds")));
    EXPECT_TRUE(payload->contains(QStringLiteral("<auth-user-pass>\nann\npw 1\n</auth-user-pass>")));
    // A password containing the closing tag would end the embedded block early and let the rest be
    // read as profile text, so no payload is made.
    EXPECT_EQ(DesktopVpnCore::windowsOvpnPayload(
                  profile, OpenVpnCredentials(QStringLiteral("ann"), QStringLiteral("x</auth-user-pass>"))),
              std::nullopt);
}

TEST(DesktopVpnCoreDocuments, PreflightsOpenVpnProfiles) {
    struct Case {
        const char* name;
        QString config;
        bool credentials;
        std::optional<QString> key;
    };
    const Case cases[] = {
        {"not a profile", QStringLiteral("just words"), false, QStringLiteral("openVpnBadProfile")},
        {"no server", QStringLiteral("client\ndev tun\n"), false, QStringLiteral("openVpnBadProfile")},
        {"needs credentials", ovpnFixture("userpass_tcp.ovpn"), false,
         QStringLiteral("openVpnNeedsCredentials")},
        {"credentials given", ovpnFixture("userpass_tcp.ovpn"), true, std::nullopt},
        {"certificate only", ovpnFixture("cert_udp.ovpn"), false, std::nullopt},
    };
    for (const Case& c : cases) {
        // A refusal is a pair of a message key and a detail text. No refusal means the profile may
        // be started; the same profile passes or fails by whether credentials are given.
        const auto refusal = DesktopVpnCore::openVpnPreflight(c.config, c.credentials);
        EXPECT_EQ(refusal ? std::optional<QString>(refusal->first) : std::nullopt, c.key) << c.name;
        if (refusal) {
            EXPECT_FALSE(refusal->second.isEmpty()) << c.name;
        }
    }
}

}  // namespace
}  // namespace harlix
