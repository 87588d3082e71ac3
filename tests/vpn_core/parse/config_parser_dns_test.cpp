#include "vpn_core/parse/config_parser.h"

#include <QByteArray>

#include <gtest/gtest.h>

using namespace harlix;

namespace {

const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

std::optional<QString> text(const char* s) {
    return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt;
}

struct DnsCase {
    const char* input;
    const char* server;
    qint64 port;
    const char* dnsServer;
    const char* tag;
    bool hasName;
    const char* raw;  // nullptr: the trimmed input
};

// parseDns takes links and bare addresses; raw is the link rebuilt from the parts.
const DnsCase kParseDns[] = {
    {"tls://1.1.1.1#My DNS", "1.1.1.1", 853, "tls://1.1.1.1", "My DNS", true,
     "dns://1.1.1.1?type=tls#My%20DNS"},
    {" 9.9.9.9 ", "9.9.9.9", 53, "9.9.9.9", "9.9.9.9", false, "dns://9.9.9.9"},
    {"udp://9.9.9.9:5353", "9.9.9.9", 5353, "9.9.9.9:5353", "9.9.9.9", false, "dns://9.9.9.9:5353"},
    {"https://dns.example.com/dns-query#%D0%94%D0%BE%D0%BC", "dns.example.com", 443,
     "https://dns.example.com/dns-query", "Дом", true,
     "dns://dns.example.com?type=https&path=%2Fdns-query#%D0%94%D0%BE%D0%BC"},
    {"http3://[2001:db8::1]:8443/q", "2001:db8::1", 8443, "h3://[2001:db8::1]:8443/q", "2001:db8::1", false,
     "dns://[2001:db8::1]:8443?type=h3&path=%2Fq"},
    {"2001:db8::53 # v6 ", "2001:db8::53", 53, "[2001:db8::53]", " v6", true, "dns://[2001:db8::53]#%20v6"},
    {"dns://dns.example.com?type=https&path=/dns-query#Home", "dns.example.com", 443,
     "https://dns.example.com/dns-query", "Home", true,
     "dns://dns.example.com?type=https&path=%2Fdns-query#Home"},
    {"dns://1.1.1.1?type=udp", "1.1.1.1", 53, "1.1.1.1", "1.1.1.1", false, "dns://1.1.1.1"},
    {"DNS://[2001:db8::2]:5353", "2001:db8::2", 5353, "[2001:db8::2]:5353", "2001:db8::2", false,
     "dns://[2001:db8::2]:5353"},
    {"dns://dns.example.com?type=TLS&path=/", "dns.example.com", 853, "tls://dns.example.com",
     "dns.example.com", false, "dns://dns.example.com?type=tls"},
    {"dns://dns.example.com?type=h3&path=dns-query", "dns.example.com", 443, "h3://dns.example.com/dns-query",
     "dns.example.com", false, "dns://dns.example.com?type=h3&path=%2Fdns-query"},
};

TEST(ParseDns, LinksAndBareAddresses) {
    for (const DnsCase& c : kParseDns) {
        SCOPED_TRACE(c.input);
        const std::optional<ProxyProfile> p = ConfigParser::parseDns(QString::fromUtf8(c.input));
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->type, ProxyType::dns);
        EXPECT_EQ(p->server, QString::fromUtf8(c.server));
        EXPECT_EQ(p->port, c.port);
        EXPECT_EQ(p->dnsServer, text(c.dnsServer));
        EXPECT_EQ(p->tag, QString::fromUtf8(c.tag));
        EXPECT_EQ(p->hasName, c.hasName);
        EXPECT_EQ(p->raw, QString::fromUtf8(c.raw));
        // The rebuilt link reads back to the same entry.
        const std::optional<ProxyProfile> again = ConfigParser::parseDns(p->raw);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->dnsServer, p->dnsServer);
        EXPECT_EQ(again->tag, p->tag);
        EXPECT_EQ(again->raw, p->raw);
    }
}

TEST(ParseDns, RefusesWhatIsNoServer) {
    const char* const cases[] = {
        "",
        "   ",
        "local",
        "LOCAL#name",
        "dhcp://auto",
        "tls://dns.example.com/dns-query",
        "dnsexample",
        "bad host#x",
        "1.1.1.1#%zz",
        "1.1.1.1#%C3",
        "sdns://AQ",
        "dns://#name",
        "dns://1.1.1.1?type=tls&path=/x",
        "dns://1.1.1.1:99999",
        "dns://1.1.1.1#%FF",
        "dns://resolver",
        "dns://1.1.1.1?type=dhcp",
    };
    for (const char* c : cases) EXPECT_FALSE(ConfigParser::parseDns(QString::fromUtf8(c)).has_value()) << c;
}

// Row 17 of the dispatch: raw is the link as given; the name is its fragment.
TEST(DnsLink, ReadByParse) {
    const DnsCase cases[] = {
        {"  dns://[2001:db8::5]:5353#v6  ", "2001:db8::5", 5353, "[2001:db8::5]:5353", "v6", true, nullptr},
        {"dns://8.8.8.8", "8.8.8.8", 53, "8.8.8.8", "8.8.8.8", false, nullptr},
        {"Dns://Dns.Example.COM?type=quic", "dns.example.com", 853, "quic://dns.example.com",
         "dns.example.com", false, nullptr},
        {"dns://dns.example.com:444?type=https&path=%2Fq%3Fa#%F0%9F%8F%A0", "dns.example.com", 444,
         "https://dns.example.com:444/q?a", "🏠", true, nullptr},
    };
    for (const DnsCase& c : cases) {
        SCOPED_TRACE(c.input);
        const std::optional<ProxyProfile> p = ConfigParser::parse(QString::fromUtf8(c.input));
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->type, ProxyType::dns);
        EXPECT_EQ(p->server, QString::fromUtf8(c.server));
        EXPECT_EQ(p->port, c.port);
        EXPECT_EQ(p->dnsServer, text(c.dnsServer));
        EXPECT_EQ(p->tag, QString::fromUtf8(c.tag));
        EXPECT_EQ(p->hasName, c.hasName);
        EXPECT_EQ(p->raw, QString::fromUtf8(c.input).trimmed());
    }
    for (const char* bad : {"dns://", "dns://1.1.1.1?type=tls&path=/x", "dns://host_name.example.com",
                            "dns://1.1.1.1?type=doh", "dns://1.1.1.1#%E2%82"})
        EXPECT_FALSE(ConfigParser::parse(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(DnsText, AddressOf) {
    const struct {
        const char* server;
        std::optional<const char*> path;
        std::optional<int> port;
        const char* type;
        std::optional<const char*> expected;
    } cases[] = {
        {"1.1.1.1", std::nullopt, std::nullopt, "udp", "1.1.1.1"},
        {"1.1.1.1", "/", 53, "udp", "1.1.1.1:53"},
        {"2001:db8::1", "", 853, "tls", "tls://[2001:db8::1]:853"},
        {"dns.example.com", "dns-query", std::nullopt, "https", "https://dns.example.com/dns-query"},
        {"dns.example.com", "/a/b", 8443, "h3", "h3://dns.example.com:8443/a/b"},
        {"", "/x", 53, "tls", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<QString> path =
            c.path ? std::optional<QString>(QString::fromUtf8(*c.path)) : std::nullopt;
        EXPECT_EQ(
            ConfigParser::dnsAddressOf(QString::fromUtf8(c.server), path, c.port, QString::fromUtf8(c.type)),
            c.expected ? text(*c.expected) : std::nullopt)
            << c.server;
    }
}

TEST(DnsText, UriOfParts) {
    EXPECT_EQ(ConfigParser::dnsUri(DnsParts{"https", "dns.example.com", std::nullopt, "/dns-query"}, "A b/c"),
              QStringLiteral("dns://dns.example.com?type=https&path=%2Fdns-query#A%20b%2Fc"));
    EXPECT_EQ(ConfigParser::dnsUri(DnsParts{"udp", "2001:db8::1", 53, std::nullopt}, QString()),
              QStringLiteral("dns://[2001:db8::1]:53"));
    EXPECT_EQ(ConfigParser::dnsUri(DnsParts{"tls", "1.1.1.1", std::nullopt, QString()}, "(x)!*'~"),
              QStringLiteral("dns://1.1.1.1?type=tls#(x)!*'~"));
}

struct DnstCase {
    const char* name;
    QString link;
    const char* server;
    const char* backend;
    OptText user;
    OptText password;
    OptText method;
    QStringList resolvers;
    const char* tag;
    bool hasName;
};

QString jsonLink(const QByteArray& json, bool urlSafe, const QString& tail = QString()) {
    QByteArray b64 = json.toBase64(urlSafe ? QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals
                                           : QByteArray::Base64Encoding);
    return QStringLiteral("dnst://") + QString::fromLatin1(b64) + tail;
}

TEST(DnsTunnelLink, ReadsBothForms) {
    const QString upperKey = kKey.toUpper();
    const QByteArray doc =
        QByteArray(R"({"tag":"Tunnel A","transport":{"type":"DNSTT","domain":" T.Example.COM ",)") +
        R"("pubkey":")" + upperKey.toLatin1() +
        R"(","resolvers":["192.0.2.53","8.8.8.8:53","dns.example.com"]},)" +
        R"("backend":{"type":"shadowsocks","password":"pw","method":"chacha20-ietf-poly1305"}})";
    // A document whose standard base64 holds "/": the "?" run gives "Pz8/" in the standard alphabet.
    const QByteArray slashy =
        QByteArray(R"({"tag":"???","transport":{"type":"dnstt","domain":"s.example.com",)") +
        R"("pubkey":")" + kKey.toLatin1() + R"("},"backend":{"type":"socks","user":"u"}})";
    ASSERT_TRUE(jsonLink(slashy, false).mid(7).contains(QLatin1Char('/')));

    const DnstCase cases[] = {
        {"path form",
         QStringLiteral("dnst://T.Example.com/dnstt/socks?pubkey=%1&user=alice&password=p%40ss&resolvers="
                        "192.0.2.1,198.51.100.1:5353#My%20tunnel")
             .arg(kKey),
         "t.example.com",
         "socks",
         QStringLiteral("alice"),
         QStringLiteral("p@ss"),
         std::nullopt,
         {"192.0.2.1", "198.51.100.1:5353"},
         "My tunnel",
         true},
        {"path form, capitals in key and kinds",
         QStringLiteral("DNST://t.example.com/DNSTT/Shadowsocks/extra?pubkey=%1&method=aes-256-gcm")
             .arg(upperKey),
         "t.example.com",
         "shadowsocks",
         std::nullopt,
         std::nullopt,
         QStringLiteral("aes-256-gcm"),
         {},
         "t.example.com",
         false},
        {"JSON form, URL-safe, name only from tag",
         jsonLink(doc, true, QStringLiteral("#Ignored")),
         "t.example.com",
         "shadowsocks",
         std::nullopt,
         QStringLiteral("pw"),
         QStringLiteral("chacha20-ietf-poly1305"),
         {"192.0.2.53", "8.8.8.8:53"},
         "Tunnel A",
         true},
        {"JSON form, standard alphabet with /",
         jsonLink(slashy, false),
         "s.example.com",
         "socks",
         QStringLiteral("u"),
         std::nullopt,
         std::nullopt,
         {},
         "???",
         true},
        {"JSON form, standard alphabet with / and a name",
         jsonLink(slashy, false, QStringLiteral("#x/y")),
         "s.example.com",
         "socks",
         QStringLiteral("u"),
         std::nullopt,
         std::nullopt,
         {},
         "???",
         true},
    };
    for (const DnstCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ProxyProfile> p =
            ConfigParser::parse(QStringLiteral("  ") + c.link + QStringLiteral("\n"));
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->type, ProxyType::dnstt);
        EXPECT_EQ(p->server, QString::fromUtf8(c.server));
        EXPECT_EQ(p->port, 53);
        EXPECT_EQ(p->dnsttPublicKey, kKey);
        EXPECT_EQ(p->dnsttBackend, QString::fromUtf8(c.backend));
        EXPECT_EQ(p->dnsttUser, c.user);
        EXPECT_EQ(p->password, c.password);
        EXPECT_EQ(p->method, c.method);
        EXPECT_EQ(p->dnsttResolvers, c.resolvers);
        EXPECT_EQ(p->tag, QString::fromUtf8(c.tag));
        EXPECT_EQ(p->hasName, c.hasName);
        EXPECT_EQ(p->raw, c.link);
    }
}

TEST(DnsTunnelLink, RefusesIncompleteEntries) {
    const QString k63 = kKey.left(63);
    const QString nonHex = kKey.left(63) + QLatin1Char('g');
    const auto json = [](const QByteArray& d) { return jsonLink(d, true); };
    const QByteArray backend = R"("backend":{"type":"socks"})";
    const QString cases[] = {
        QStringLiteral("dnst://t.example.com/dnstt/socks?pubkey=%1").arg(k63),
        QStringLiteral("dnst://t.example.com/dnstt/socks?pubkey=%1").arg(nonHex),
        QStringLiteral("dnst://t.example.com/iodine/socks?pubkey=%1").arg(kKey),
        QStringLiteral("dnst://t.example.com/dnstt/http?pubkey=%1").arg(kKey),
        QStringLiteral("dnst://t.example.com/dnstt?pubkey=%1").arg(kKey),
        QStringLiteral("dnst://t.example.com//dnstt/?pubkey=%1").arg(kKey),
        QStringLiteral("dnst://t.example.com/dnstt/socks?PUBKEY=%1").arg(kKey),
        QStringLiteral("dnst:///dnstt/socks?pubkey=%1").arg(kKey),
        QStringLiteral("dnst://t.example.com:bad/dnstt/socks?pubkey=%1").arg(kKey),
        QStringLiteral("dnst://t.example.com/dnstt/socks?pubkey=%1#%E2").arg(kKey),
        QStringLiteral("dnst://not-base64!"),
        QStringLiteral("dnst://"),
        json("[1,2]"),
        json(R"({"transport":"dnstt",)" + backend + "}"),
        json(R"({"transport":{"type":"dnstt","domain":"t.example.com","pubkey":")" + kKey.toLatin1() +
             R"("},"backend":[]})"),
        json(R"({"transport":{"type":"dnstt","domain":"  ","pubkey":")" + kKey.toLatin1() + R"("},)" +
             backend + "}"),
        json(R"({"transport":{"type":"dnstt","domain":"t.example.com"},)" + backend + "}"),
    };
    for (const QString& c : cases) EXPECT_FALSE(ConfigParser::parse(c).has_value()) << c.toStdString();
}

TEST(DnsTunnelLink, ResolverForms) {
    const auto withTransport = [](const QByteArray& extra) {
        return jsonLink(R"({"transport":{"type":"dnstt","domain":"t.example.com","pubkey":")" +
                            kKey.toLatin1() + R"(")" + extra + R"(},"backend":{"type":"socks"}})",
                        true);
    };
    // A text in place of the list is not read; a list with only names falls back to the built-in list.
    EXPECT_TRUE(ConfigParser::parse(withTransport(R"(,"resolvers":"192.0.2.1")"))->dnsttResolvers.isEmpty());
    EXPECT_TRUE(ConfigParser::parse(withTransport(R"(,"resolvers":[])"))->dnsttResolvers.isEmpty());
    EXPECT_EQ(ConfigParser::parse(withTransport(R"(,"resolvers":["dns.example.com"])"))->dnsttResolvers,
              DnsTunnelResolvers::builtIn());
    EXPECT_EQ(ConfigParser::parse(withTransport(R"(,"resolvers":["[2001:db8::1]:53", "192.0.2.1"])"))
                  ->dnsttResolvers,
              QStringList({"[2001:db8::1]:53", "192.0.2.1"}));
    const QString path = QStringLiteral("dnst://t.example.com/dnstt/socks?pubkey=%1&resolvers=%20").arg(kKey);
    EXPECT_TRUE(ConfigParser::parse(path)->dnsttResolvers.isEmpty());
}

}  // namespace
