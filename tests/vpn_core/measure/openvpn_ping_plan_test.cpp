#include "vpn_core/measure/openvpn_ping.h"

#include <gtest/gtest.h>

#include "support/qt_app.h"
#include "vpn_core/measure/openvpn_probe_texts.h"

namespace harlix {
namespace {

using test::block;
using test::countingKey;
using test::udpProfile;

OpenVpnProfile profileOf(const QString& text) {
    std::optional<OpenVpnProfile> profile = OpenVpnProfile::parse(text);
    if (!profile) ADD_FAILURE() << "not read as a profile: " << text.toStdString();
    return profile.value_or(*OpenVpnProfile::parse(udpProfile(QStringLiteral("unread.example"), 1)));
}

TEST(OpenVpnProbePlan, ChoosesHowTheServerIsAddressed) {
    const QString key = countingKey();
    const QString shortKey = countingKey(511);
    struct Case {
        const char* name;
        QString profile;
        OpenVpnProbeKind kind;
        QString host;
        int port;
        QString reason;  // empty: none
    } cases[] = {
        {"no remote", QStringLiteral("client\ndev tun\nproto udp\n") + block("ca", "x"),
         OpenVpnProbeKind::unsupported, "", 0, "the profile names no remote server"},
        {"a TCP remote is connected to whatever its keys",
         QStringLiteral("client\nremote vpn.example 443 tcp\n") + block("tls-crypt-v2", key) +
             block("tls-auth", shortKey),
         OpenVpnProbeKind::tcpHandshake, "vpn.example", 443, ""},
        {"proto tcp-client makes the remotes TCP",
         QStringLiteral("client\nproto tcp-client\nremote 192.0.2.7 1194\n"), OpenVpnProbeKind::tcpHandshake,
         "192.0.2.7", 1194, ""},
        {"the first remote decides",
         QStringLiteral("client\nremote a.example 1195 udp\nremote b.example 443 tcp\n"),
         OpenVpnProbeKind::udpPlain, "a.example", 1195, ""},
        {"crypt-v2", udpProfile("vpn.example", 1194, block("tls-crypt-v2", key)),
         OpenVpnProbeKind::unsupported, "vpn.example", 1194,
         "the control channel uses crypt-v2, whose wrapped client key a probe cannot construct"},
        {"crypt-v2 wins over crypt",
         udpProfile("vpn.example", 1194, block("tls-crypt", key) + block("tls-crypt-v2", key)),
         OpenVpnProbeKind::unsupported, "vpn.example", 1194,
         "the control channel uses crypt-v2, whose wrapped client key a probe cannot construct"},
        {"crypt key of 511 digits", udpProfile("vpn.example", 1194, block("tls-crypt", shortKey)),
         OpenVpnProbeKind::unsupported, "vpn.example", 1194,
         "the inline crypt key is not a 2048-bit OpenVPN static key"},
        {"crypt", udpProfile("vpn.example", 1194, block("tls-crypt", key)), OpenVpnProbeKind::udpTlsCrypt,
         "vpn.example", 1194, ""},
        {"crypt wins over auth",
         udpProfile("vpn.example", 1194, block("tls-auth", shortKey) + block("tls-crypt", key)),
         OpenVpnProbeKind::udpTlsCrypt, "vpn.example", 1194, ""},
        {"no control-channel key", udpProfile("vpn.example", 1194), OpenVpnProbeKind::udpPlain, "vpn.example",
         1194, ""},
        {"auth key of 511 digits", udpProfile("vpn.example", 1194, block("tls-auth", shortKey)),
         OpenVpnProbeKind::unsupported, "vpn.example", 1194,
         "the inline auth key is not a 2048-bit OpenVPN static key"},
        {"auth with a digest the probe lacks",
         udpProfile("vpn.example", 1194, QStringLiteral("auth RIPEMD160\n") + block("tls-auth", key)),
         OpenVpnProbeKind::unsupported, "vpn.example", 1194,
         "unsupported control-channel digest 'RIPEMD160'"},
        {"auth", udpProfile("vpn.example", 1194, QStringLiteral("auth SHA256\n") + block("tls-auth", key)),
         OpenVpnProbeKind::udpTlsAuth, "vpn.example", 1194, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenVpnProbePlan plan = OpenVpnPing::planFor(profileOf(c.profile));
        EXPECT_EQ(plan.kind, c.kind);
        EXPECT_EQ(plan.host, c.host);
        EXPECT_EQ(plan.port, c.port);
        EXPECT_EQ(plan.reason.value_or(QString()), c.reason);
        const bool udp = c.kind != OpenVpnProbeKind::tcpHandshake && c.kind != OpenVpnProbeKind::unsupported;
        EXPECT_EQ(plan.wrap != nullptr, udp);
    }
}

TEST(OpenVpnProbePlan, TakesDigestAndKeyDirectionFromTheProfile) {
    struct Case {
        const char* name;
        QString directives;
        int tagLength;
        int direction;
        bool bidirectional;
    } cases[] = {
        {"no auth directive means SHA-1", "", 20, 0, true},
        {"auth SHA256 and key-direction 1", "auth SHA256\nkey-direction 1\n", 32, 1, false},
        {"auth SHA-256 written with a dash", "auth SHA-256\n", 32, 0, true},
        {"lower-case sha512", "auth sha512\nkey-direction 0\n", 64, 0, false},
        {"MD5", "auth MD5\n", 16, 0, true},
        {"SHA224", "auth SHA224\n", 28, 0, true},
        {"SHA384", "auth SHA384\n", 48, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenVpnProbePlan plan = OpenVpnPing::planFor(
            profileOf(udpProfile("vpn.example", 1194, c.directives + block("tls-auth", countingKey()))));
        ASSERT_EQ(plan.kind, OpenVpnProbeKind::udpTlsAuth);
        const auto* wrap = dynamic_cast<const OpenVpnPing::_TlsAuthWrap*>(plan.wrap.get());
        ASSERT_NE(wrap, nullptr);
        EXPECT_EQ(wrap->tagLength(), c.tagLength);
        EXPECT_EQ(wrap->direction(), c.direction);
        EXPECT_EQ(wrap->bidirectional(), c.bidirectional);
    }
}

TEST(OpenVpnProbePlan, RefusesAnUnreadableEntryAndCryptV2WithoutSending) {
    struct Case {
        const char* name;
        QString text;
        QString error;
    } cases[] = {
        {"not a profile", QStringLiteral("vless://id@host:443"),
         "openvpn probe not measurable: the entry does not hold a readable OpenVPN profile"},
        {"empty", QString(),
         "openvpn probe not measurable: the entry does not hold a readable OpenVPN profile"},
        // A documentation address: a packet sent there would not be answered before the test's end.
        {"crypt-v2", udpProfile("192.0.2.1", 1194, block("tls-crypt-v2", countingKey())),
         "openvpn probe not measurable: the control channel uses crypt-v2, whose wrapped client key a probe "
         "cannot "
         "construct"},
        {"no remote", QStringLiteral("client\ndev tun\n") + block("ca", "x"),
         "openvpn probe not measurable: the profile names no remote server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither waits: an answer at once means nothing went out to wait for.
        QCoro::Task<PingResult> task = OpenVpnPing::probeConfigText(c.text, std::chrono::seconds(20));
        ASSERT_TRUE(task.isReady());
        const PingResult result = test::await(std::move(task));
        EXPECT_FALSE(result.delay);
        EXPECT_EQ(result.error.value_or(QString()), c.error);
    }
}

const QByteArray kSession = QByteArray::fromHex("0102030405060708");

TEST(OpenVpnProbePacket, PlainHardResetIsFourteenBytes) {
    const QByteArray packet = OpenVpnPing::_PlainWrap().clientHardReset(kSession, 1, 1700000000);
    EXPECT_EQ(packet.toHex(), QByteArray("38") + kSession.toHex() + "0000000000");
}

TEST(OpenVpnProbePacket, AuthAndCryptCarryPacketIdAndTimeInTheClear) {
    const OpenVpnStaticKey key = *OpenVpnStaticKey::parse(countingKey());
    const quint32 time = 0x6553f100;
    struct Case {
        const char* name;
        std::shared_ptr<const OpenVpnPing::_Wrap> wrap;
        int length;
        int timesAt;  // where packet id and time begin
    } cases[] = {
        {"auth SHA-1", std::make_shared<OpenVpnPing::_TlsAuthWrap>(key, OpenVpnDigest::sha1, std::nullopt),
         42, 29},
        {"auth SHA-512", std::make_shared<OpenVpnPing::_TlsAuthWrap>(key, OpenVpnDigest::sha512, 1), 86, 73},
        {"crypt", std::make_shared<OpenVpnPing::_TlsCryptWrap>(key), 54, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray packet = c.wrap->clientHardReset(kSession, 2, time);
        ASSERT_EQ(packet.size(), c.length);
        EXPECT_EQ(packet.left(9).toHex(), QByteArray("38") + kSession.toHex());
        EXPECT_EQ(packet.mid(c.timesAt, 8).toHex(), QByteArray("000000026553f100"));
        // Session ids and packet ids reach the tag: no two packets of a probe repeat one.
        EXPECT_NE(packet, c.wrap->clientHardReset(kSession, 3, time));
        EXPECT_NE(packet, c.wrap->clientHardReset(QByteArray::fromHex("0102030405060709"), 2, time));
    }
}

TEST(OpenVpnProbePacket, AuthSignsWithTheHalfTheKeyDirectionNames) {
    const OpenVpnStaticKey key = *OpenVpnStaticKey::parse(countingKey());
    auto packet = [&](std::optional<int> direction) {
        return OpenVpnPing::_TlsAuthWrap(key, OpenVpnDigest::sha256, direction)
            .clientHardReset(kSession, 1, 7);
    };
    // Without a direction both sides use the first half, as direction 0 sends with it.
    EXPECT_EQ(packet(std::nullopt), packet(0));
    EXPECT_NE(packet(1), packet(0));
    EXPECT_EQ(packet(2), packet(0));
}

TEST(OpenVpnProbePacket, TellsServerResetsFromOtherDatagrams) {
    const OpenVpnStaticKey key = *OpenVpnStaticKey::parse(countingKey());
    const OpenVpnPing::_PlainWrap plain;
    const OpenVpnPing::_TlsAuthWrap auth(key, OpenVpnDigest::sha256, 1);
    const OpenVpnPing::_TlsCryptWrap crypt(key);
    const QByteArray body(60, '\x5a');
    struct Case {
        const char* name;
        const OpenVpnPing::_Wrap& wrap;
        QByteArray reply;
        OpenVpnReplyVerdict verdict;
    } cases[] = {
        {"plain: server reset V2", plain, "\x40" + body, OpenVpnReplyVerdict::ok},
        {"plain: server reset V1 with key id 3", plain, "\x13" + body, OpenVpnReplyVerdict::ok},
        {"plain: our own client reset", plain, "\x38" + body, OpenVpnReplyVerdict::notOurs},
        {"plain: a control packet", plain, "\x20" + body, OpenVpnReplyVerdict::notOurs},
        {"plain: empty", plain, QByteArray(), OpenVpnReplyVerdict::notOurs},
        {"auth: server reset with a foreign tag", auth, "\x40" + body, OpenVpnReplyVerdict::unverified},
        {"auth: server reset shorter than its tag", auth, "\x40" + body.left(30),
         OpenVpnReplyVerdict::unverified},
        {"auth: not a reset", auth, "\x30" + body, OpenVpnReplyVerdict::notOurs},
        {"crypt: server reset with a foreign tag", crypt, "\x40" + body, OpenVpnReplyVerdict::unverified},
        {"crypt: header and tag only", crypt, "\x40" + body.left(48), OpenVpnReplyVerdict::unverified},
        {"crypt: not a reset", crypt, "\x48" + body, OpenVpnReplyVerdict::notOurs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.wrap.classify(c.reply), c.verdict);
    }
}

TEST(OpenVpnProbePacket, ComparesTagsWholly) {
    struct Case {
        const char* name;
        QByteArray a;
        QByteArray b;
        bool equal;
    } cases[] = {
        {"equal", "abcdef", "abcdef", true},
        {"last byte differs", "abcdef", "abcdeg", false},
        {"first byte differs", "abcdef", "bbcdef", false},
        {"prefix", "abcdef", "abcde", false},
        {"both empty", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenVpnPing::_constantTimeEquals(c.a, c.b), c.equal);
    }
}

}  // namespace
}  // namespace harlix
