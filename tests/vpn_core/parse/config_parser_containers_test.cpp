#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/openvpn_profile.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace harlix {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

QString wgFixture(const std::string& name) {
    return QString::fromStdString(test::fixtureText("wireguard/" + name));
}

enum class Packing { lengthAndZlib, zlibOnly, gzip, plain };

// zlib or gzip stream of the bytes, without any prefix.
QByteArray deflated(const QByteArray& in, bool gzip) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(in.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(static_cast<qsizetype>(zs.total_out));
    deflateEnd(&zs);
    return out;
}

QByteArray bigEndian(quint32 n) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((n >> (24 - 8 * i)) & 0xff);
    return b;
}

// The link the Amnezia client shares: the 4-byte big-endian length, a zlib stream of the
// JSON, then URL-safe base64 without padding.
QString vpnLink(const QByteArray& payload, Packing packing = Packing::lengthAndZlib) {
    QByteArray bytes;
    switch (packing) {
        case Packing::lengthAndZlib:
            bytes = bigEndian(static_cast<quint32>(payload.size())) + deflated(payload, false);
            break;
        case Packing::zlibOnly:
            bytes = deflated(payload, false);
            break;
        case Packing::gzip:
            bytes = deflated(payload, true);
            break;
        case Packing::plain:
            bytes = payload;
            break;
    }
    return q("vpn://") + QString::fromLatin1(
                             bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString vpnLink(const Json& doc, Packing packing = Packing::lengthAndZlib) {
    return vpnLink(QByteArray::fromStdString(doc.dump()), packing);
}

// WireGuard text as the Amnezia server writes it, with the address placeholder.
QString awgConfig() {
    QString text = wgFixture("amneziawg.conf");
    text.replace(q("[2001:db8::10]:32100"), q("$SERVER_IP_ADDRESS:32100"));
    return text;
}

const char* kOvpn =
    "client\ndev tun\nproto udp\nremote 198.51.100.80 1194\n<ca>\n-----BEGIN CERTIFICATE-----\nMIIB\n"
    "-----END CERTIFICATE-----\n</ca>\n";

Json awgContainer() {
    Json last = Json::object();
    last["config"] = awgConfig().toStdString();
    last["port"] = "32100";
    Json c;
    c["container"] = "amnezia-awg";
    c["awg"]["last_config"] = last.dump();
    return c;
}

Json ovpnContainer() {
    Json c;
    c["container"] = "amnezia-openvpn";
    c["openvpn"]["last_config"] = Json{{"config", kOvpn}}.dump();
    return c;
}

const char* kXrayConfig = R"({"log":{"loglevel":"error"},"outbounds":[{"protocol":"vless","tag":"proxy",
    "settings":{"vnext":[{"address":"203.0.113.90","port":443,"users":[{"id":"u","flow":"xtls-rprx-vision"}]}]},
    "streamSettings":{"network":"tcp","security":"reality","realitySettings":{"publicKey":"pk","shortId":"ab",
    "serverName":"www.example.com","fingerprint":"chrome"}}}]})";

Json xrayContainer(const char* config = kXrayConfig) {
    Json c;
    c["xray"]["last_config"] = config;
    return c;
}

Json document(std::vector<Json> containers, std::optional<std::string> description = std::nullopt,
              std::optional<std::string> hostName = std::string("203.0.113.77")) {
    Json doc = Json::object();
    if (description) doc["description"] = *description;
    if (hostName) doc["hostName"] = *hostName;
    doc["containers"] = containers;
    doc["defaultContainer"] = "amnezia-awg";
    return doc;
}

TEST(AmneziaContainer, OneAmneziaWgContainerIsNamedByTheDescription) {
    const QString link = vpnLink(document({awgContainer()}, "My server"));
    const std::vector<ProxyProfile> all = ConfigParser::parseSubscription(link);
    ASSERT_EQ(all.size(), 1u);
    const ProxyProfile& p = all[0];
    EXPECT_EQ(p.type, ProxyType::wireguard);
    EXPECT_EQ(p.tag, "My server");
    EXPECT_TRUE(p.hasName);
    EXPECT_EQ(p.server, "203.0.113.77");  // the placeholder took the document's host
    EXPECT_EQ(p.port, 32100);
    EXPECT_EQ(p.awgParams.size(), 9u);
    EXPECT_TRUE(p.raw.startsWith(q("# Name = My server\n")));
    EXPECT_TRUE(ConfigParser::parse(link).has_value());
    EXPECT_EQ(ConfigParser::parse(link)->tag, "My server");
}

TEST(AmneziaContainer, EveryPackingOfTheDocumentIsRead) {
    const Json doc = document({awgContainer()}, "Packed");
    for (const Packing packing : {Packing::lengthAndZlib, Packing::zlibOnly, Packing::gzip, Packing::plain}) {
        SCOPED_TRACE(static_cast<int>(packing));
        QString link = vpnLink(doc, packing);
        const std::optional<ProxyProfile> p = ConfigParser::parse(link);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->tag, "Packed");
        // Standard alphabet, padding and line breaks are accepted as well.
        link.replace(u'-', u'+').replace(u'_', u'/');
        link.insert(20, q("\n"));
        while ((link.size() - 6) % 4) link += u'=';
        ASSERT_TRUE(ConfigParser::parse(link).has_value());
    }
}

TEST(AmneziaContainer, SeveralContainersGetTheKindInTheirName) {
    const std::vector<ProxyProfile> all =
        ConfigParser::parseSubscription(vpnLink(document({awgContainer(), ovpnContainer()}, "Home")));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].tag, q("Home · AmneziaWG"));
    EXPECT_EQ(all[0].type, ProxyType::wireguard);
    EXPECT_EQ(all[1].tag, q("Home · OpenVPN"));
    EXPECT_EQ(all[1].type, ProxyType::openvpn);
    EXPECT_TRUE(all[1].hasName);
    EXPECT_EQ(all[1].server, "198.51.100.80");
    EXPECT_EQ(OpenVpnProfile::nameOfShareUri(all[1].raw), q("Home · OpenVPN"));
    EXPECT_TRUE(all[1].ovpnConfigText().contains(q("remote 198.51.100.80 1194")));
}

TEST(AmneziaContainer, DisplayNameComesFromDescriptionThenHostName) {
    const struct {
        const char* name;
        Json doc;
        const char* tag;
        bool hasName;
    } cases[] = {
        {"description", document({awgContainer()}, "  Spaced  "), "Spaced", true},
        {"host name", document({awgContainer()}), "203.0.113.77", true},
        {"empty description wins over the host name", document({awgContainer()}, ""), "203.0.113.77", false},
        {"neither", document({ovpnContainer()}, std::nullopt, std::nullopt), "198.51.100.80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ProxyProfile> p = ConfigParser::parse(vpnLink(c.doc));
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->tag, q(c.tag));
        EXPECT_EQ(p->hasName, c.hasName);
    }
}

TEST(AmneziaContainer, KindsAreTriedInOrderAndUnusableContainersSkipped) {
    Json both = awgContainer();
    both["openvpn"] = ovpnContainer()["openvpn"];
    Json emptyAwg;
    emptyAwg["awg"]["last_config"] = "   ";
    emptyAwg["openvpn"] = ovpnContainer()["openvpn"];
    Json noConfigMember;
    noConfigMember["wireguard"]["last_config"] = R"({"port":"51820"})";
    Json notAnObject;
    notAnObject["awg"] = "text";

    const std::vector<ProxyProfile> all = ConfigParser::parseSubscription(
        vpnLink(document({both, emptyAwg, noConfigMember, notAnObject, Json("x")}, "Mixed")));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].type, ProxyType::wireguard);
    EXPECT_EQ(all[1].type, ProxyType::openvpn);
    EXPECT_EQ(all[1].tag, q("Mixed · OpenVPN"));
}

TEST(AmneziaContainer, ConfigurationTextMayStandWithoutJson) {
    Json c;
    c["awg"]["last_config"] = awgConfig().toStdString();
    const std::optional<ProxyProfile> p = ConfigParser::parse(vpnLink(document({c})));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->server, "203.0.113.77");
}

TEST(AmneziaContainer, XrayContainersAreReadAsJsonConfigurations) {
    const std::optional<ProxyProfile> named =
        ConfigParser::parse(vpnLink(document({xrayContainer()}, "Reality")));
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->type, ProxyType::vless);
    EXPECT_EQ(named->tag, "Reality");
    EXPECT_EQ(named->realityPublicKey, "pk");
    EXPECT_EQ(parseJson(named->raw).value()["remarks"], "Reality");

    const std::optional<ProxyProfile> plain =
        ConfigParser::parse(vpnLink(document({xrayContainer()}, std::nullopt, std::nullopt)));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->tag, "proxy");
    EXPECT_EQ(plain->raw, q(kXrayConfig));

    Json ss;
    ss["ssxray"]["last_config"] =
        R"({"outbounds":[{"protocol":"shadowsocks","settings":{"servers":[{"address":"198.51.100.91","port":8388,
        "method":"chacha20-ietf-poly1305","password":"pw"}]}}]})";
    const std::vector<ProxyProfile> both =
        ConfigParser::parseSubscription(vpnLink(document({xrayContainer(), ss}, "Pair")));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].type, ProxyType::shadowsocks);
    EXPECT_EQ(both[1].tag, q("Pair · Shadowsocks"));
}

// A lone outbound has no "remarks" to carry the name; the container's name must still stick.
TEST(AmneziaContainer, LoneOutboundStillTakesTheContainerName) {
    const std::optional<ProxyProfile> p = ConfigParser::parse(
        vpnLink(document({xrayContainer(R"({"type":"vless","tag":"sb","server":"192.0.2.92"})")}, "Named")));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->type, ProxyType::raw);
    EXPECT_EQ(p->tag, "Named");
    EXPECT_TRUE(p->hasName);
}

TEST(AmneziaContainer, ReaderErrorDropsTheWholeDocument) {
    const char* broken = R"({"protocol":"vless","settings":{},"streamSettings":"tcp"})";
    EXPECT_TRUE(
        ConfigParser::parseSubscription(vpnLink(document({awgContainer(), xrayContainer(broken)}))).empty());
}

TEST(AmneziaContainer, UnreadableLinksGiveNothing) {
    const QString cases[] = {
        q("vpn://"),
        q("vpn://!!!!"),
        q("vpn://QQ"),             // one byte of text that is no JSON
        q("vpn://IA"),             // a blank
        q("vpn://a"),              // a remainder of one
        q("vpn://\u00e9t\u00e9"),  // outside the alphabet
        vpnLink(Json::array({1, 2})),
        vpnLink(Json{{"containers", "no list"}}),
        vpnLink(Json{{"description", "empty"}, {"containers", Json::array()}}),
        vpnLink(QByteArray("\x00\x00\x00\x10garbage-that-is-not-zlib", 28), Packing::plain),
    };
    for (const QString& link : cases) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_FALSE(ConfigParser::parse(link).has_value());
        EXPECT_TRUE(ConfigParser::parseSubscription(link).empty());
    }
}

// A valid document padded with blanks: small when compressed, large when inflated.
QByteArray paddedDocument(qsizetype padding) {
    QByteArray json = QByteArray::fromStdString(document({awgContainer()}, "Bomb").dump());
    json.chop(1);
    return json + ",\"pad\":\"" + QByteArray(padding, ' ') + "\"}";
}

TEST(AmneziaContainer, InflationIsBounded) {
    const QByteArray small = paddedDocument(1024 * 1024);
    const QByteArray bomb = paddedDocument(20 * 1024 * 1024);
    ASSERT_TRUE(ConfigParser::parse(vpnLink(small)).has_value());
    ASSERT_TRUE(ConfigParser::parse(vpnLink(small, Packing::zlibOnly)).has_value());

    const QString bombLink = vpnLink(bomb);
    EXPECT_LT(bombLink.size(), 100 * 1024);
    EXPECT_FALSE(ConfigParser::parse(bombLink).has_value());
    EXPECT_FALSE(ConfigParser::parse(vpnLink(bomb, Packing::zlibOnly)).has_value());
    EXPECT_FALSE(ConfigParser::parse(vpnLink(bomb, Packing::gzip)).has_value());
    // A prefix that understates the size does not lift the bound.
    const QByteArray lying = bigEndian(16) + deflated(bomb, false);
    EXPECT_FALSE(ConfigParser::parse(vpnLink(lying, Packing::plain)).has_value());
    // A prefix that claims more than the bound is not this packing at all.
    const QByteArray huge = bigEndian(0xFFFFFFF0u) + deflated(small, false);
    EXPECT_FALSE(ConfigParser::parse(vpnLink(huge, Packing::plain)).has_value());
}

QString ssdLink(const Json& doc) {
    return q("ssd://") + QString::fromLatin1(QByteArray::fromStdString(doc.dump()).toBase64());
}

TEST(SsdContainer, BuildsShadowsocksLinksFromTheServerList) {
    const Json doc =
        Json::parse(R"({"airport":"Example Air","port":8388,"encryption":"aes-256-gcm","password":"top pw",
        "servers":[
          {"server":"198.51.100.20","port":"0","remarks":"Tokyo 1"},
          {"server":"2001:db8::20","port":9000},
          {"server":"198.51.100.21","encryption":"chacha20-ietf-poly1305","password":"p2","plugin":"obfs-local",
           "plugin_options":"obfs=http;obfs-host=www.example.com"},
          {"server":"","port":1},
          {"server":"198.51.100.22","plugin":"unknown-plugin"},
          "not a server",
          {"server":"198.51.100.23","port":"eighty"},
          {"server":"198.51.100.24","password":"","remarks":"Open"}]})");
    const std::vector<ProxyProfile> all = ConfigParser::parseSubscription(ssdLink(doc));
    ASSERT_EQ(all.size(), 4u);

    EXPECT_EQ(all[0].type, ProxyType::shadowsocks);
    EXPECT_EQ(all[0].tag, q("Example Air - Tokyo 1"));
    EXPECT_EQ(all[0].server, "198.51.100.20");
    EXPECT_EQ(all[0].port, 8388);
    EXPECT_EQ(all[0].method, "aes-256-gcm");
    EXPECT_EQ(all[0].password, "top pw");
    EXPECT_TRUE(all[0].hasName);
    EXPECT_TRUE(all[0].raw.startsWith(q("ss://")));
    EXPECT_TRUE(all[0].raw.endsWith(q("#Example%20Air%20-%20Tokyo%201")));

    EXPECT_EQ(all[1].server, "2001:db8::20");
    EXPECT_EQ(all[1].port, 9000);
    EXPECT_TRUE(all[1].raw.contains(q("@[2001:db8::20]:9000#")));
    EXPECT_EQ(all[1].tag, q("Example Air - 2001:db8::20:9000"));

    EXPECT_EQ(all[2].method, "chacha20-ietf-poly1305");
    EXPECT_EQ(all[2].plugin, "obfs-local");
    EXPECT_EQ(all[2].pluginOpts, "obfs=http;obfs-host=www.example.com");

    EXPECT_EQ(all[3].tag, q("Example Air - Open"));
    EXPECT_EQ(all[3].password, "top pw");  // an empty password falls back to the provider's

    EXPECT_EQ(ConfigParser::parse(ssdLink(doc))->tag, all[0].tag);
}

TEST(SsdContainer, UnreadableDocumentsGiveNothing) {
    const QString cases[] = {
        q("ssd://"),
        q("ssd://%%%"),
        ssdLink(Json::array()),
        ssdLink(Json{{"servers", Json::object()}}),
        ssdLink(Json{{"servers", Json::array({Json{{"server", "192.0.2.1"}, {"port", 1}}})}}),  // no cipher
    };
    for (const QString& link : cases) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_FALSE(ConfigParser::parse(link).has_value());
        EXPECT_TRUE(ConfigParser::parseSubscription(link).empty());
    }
}

}  // namespace
}  // namespace harlix
