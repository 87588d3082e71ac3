#include "vpn_core/parse/config_parser.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace harlix {
namespace {

QString b64(const QString& text, QByteArray::Base64Options options = QByteArray::Base64Encoding) {
    return QString::fromLatin1(text.toUtf8().toBase64(options));
}

QString b64url(const QString& text) {
    return b64(text, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Base64 broken into lines of 76 characters, as mail-style encoders write it.
QString wrapped(const QString& encoded, const QString& eol = QStringLiteral("\n")) {
    QString out;
    for (qsizetype i = 0; i < encoded.size(); i += 76) out += encoded.mid(i, 76) + eol;
    return out;
}

const QString kVless = QStringLiteral(
    "vless://b831381d-6324-4d53-ad4f-8cda48b30811@vpn.example.com:443?encryption=none&security=reality"
    "&sni=www.example.org&fp=chrome&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc&sid=6ba85179e30d4fc2"
    "&type=tcp&flow=xtls-rprx-vision#DE%20Frankfurt");
const QString kTrojan = QStringLiteral(
    "trojan://p%40ss@203.0.113.9:443?security=tls&sni=t.example.com&type=ws&path=%2Ftj#Trojan%20NL");
const QString kHy2 =
    QStringLiteral("hy2://letmein@hy.example.com:443?sni=hy.example.com&obfs=salamander&obfs-password=x#HY2");
const QString kTuic = QStringLiteral(
    "tuic://3f0c5f9e-8f43-4d0e-a7c6-1c1b6c0a7c11:pw@tuic.example.com:443?congestion_control=bbr"
    "&alpn=h3&sni=tuic.example.com#TUIC");

QString vmessLink() {
    return QStringLiteral("vmess://") +
           b64(QStringLiteral(
               R"({"v":"2","ps":"US West","add":"198.51.100.7","port":"8443","id":"a3482e88-686a-4a58-8126-99c9df64b7bf",)"
               R"("aid":"0","scy":"auto","net":"ws","type":"none","host":"cdn.example.com","path":"/ray",)"
               R"("tls":"tls","sni":"cdn.example.com"})"));
}

QString ssLink() {
    return QStringLiteral("ss://") + b64url(QStringLiteral("chacha20-ietf-poly1305:secret")) +
           QStringLiteral("@198.51.100.20:8388#SS%20JP");
}

const QString kOvpnText = QStringLiteral("client\ndev tun\nproto udp\nremote 203.0.113.70 1194\nnobind\n");

const QString kWgIni = QStringLiteral(
    "[Interface]\nPrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hdF6+pS2Z5cmtWJHI=\nAddress = 10.0.0.2/32\n"
    "DNS = 1.1.1.1\n\n[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
    "AllowedIPs = 0.0.0.0/0\nEndpoint = 203.0.113.80:51820\n");

const QString kSingBoxOutbound =
    QStringLiteral(R"({"type":"shadowsocks","tag":"json-ss","server":"198.51.100.91","server_port":8388,)"
                   R"("method":"aes-128-gcm","password":"pw"})");

// An Amnezia container link: a 4-byte length and a zlib stream, URL-safe base64.
QString amneziaLink(const QString& document) {
    const QByteArray packed = qCompress(document.toUtf8());
    return QStringLiteral("vpn://") + QString::fromLatin1(packed.toBase64(QByteArray::Base64UrlEncoding |
                                                                          QByteArray::OmitTrailingEquals));
}

QString amneziaTwoContainers() {
    const QString wg =
        QString(kWgIni).replace(QStringLiteral("203.0.113.80"), QStringLiteral("$SERVER_IP_ADDRESS"));
    QString doc = QStringLiteral(R"({"description":"Home","hostName":"203.0.113.81","containers":[)");
    doc += QStringLiteral(R"({"awg":{"last_config":)") + QString::fromStdString(Json(toStd(wg)).dump()) +
           QStringLiteral("}},");
    doc += QStringLiteral(R"({"openvpn":{"last_config":)") +
           QString::fromStdString(Json(toStd(kOvpnText)).dump()) + QStringLiteral("}}]}");
    return amneziaLink(doc);
}

QString ssdLink() {
    return QStringLiteral("ssd://") +
           b64(QStringLiteral(R"({"airport":"Air","port":8388,"encryption":"aes-256-gcm","password":"pw",)"
                              R"("servers":[{"server":"198.51.100.60","remarks":"One"},)"
                              R"({"server":"198.51.100.61","port":"0"}]})"));
}

const QString kPubKey = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

struct Kind {
    ProxyType type;
    QString server;
};

struct DispatchCase {
    const char* name;
    QString input;
    std::optional<Kind> expected;
};

// Rows print as their names, so a failing row and its ctest entry name themselves.
void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }

class Dispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, PicksTheReaderByItsRow) {
    const DispatchCase& c = GetParam();
    std::optional<ProxyProfile> p;
    ASSERT_NO_THROW(p = ConfigParser::parse(c.input));
    if (!c.expected) {
        EXPECT_FALSE(p.has_value()) << "got " << toStd(proxyTypeName(p->type));
        return;
    }
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(proxyTypeName(p->type), proxyTypeName(c.expected->type));
    EXPECT_EQ(p->server, c.expected->server);
}

std::vector<DispatchCase> dispatchCases() {
    using T = ProxyType;
    return {
        {"vless", kVless, Kind{T::vless, "vpn.example.com"}},
        {"vless_leading_blanks", QStringLiteral("  \t") + kVless + QStringLiteral("\r\n"),
         Kind{T::vless, "vpn.example.com"}},
        {"vless_after_bom", QChar(0xFEFF) + kVless, Kind{T::vless, "vpn.example.com"}},
        {"vless_upper_case_scheme", QStringLiteral("VLESS://") + kVless.mid(8), std::nullopt},
        {"vmess", vmessLink(), Kind{T::vmess, "198.51.100.7"}},
        {"trojan", kTrojan, Kind{T::trojan, "203.0.113.9"}},
        {"shadowsocks", ssLink(), Kind{T::shadowsocks, "198.51.100.20"}},
        {"wireguard_link",
         QStringLiteral("wireguard://yAnz5TF%2BlXXJte14tji3zlMNq%2BhdF6%2BpS2Z5cmtWJHI%3D@203.0.113.50:51820"
                        "?publickey=xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg%3D&address=10.0.0.2%2F32#WG"),
         Kind{T::wireguard, "203.0.113.50"}},
        {"amneziawg_upper_case",
         QStringLiteral("AWG://yAnz5TF%2BlXXJte14tji3zlMNq%2BhdF6%2BpS2Z5cmtWJHI%3D@203.0.113.51:51820"
                        "?publickey=xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg%3D&jc=4#AWG"),
         Kind{T::wireguard, "203.0.113.51"}},
        {"hy2", kHy2, Kind{T::hysteria2, "hy.example.com"}},
        {"hysteria2", QStringLiteral("hysteria2://pw@hy.example.com:8443#x"),
         Kind{T::hysteria2, "hy.example.com"}},
        {"hysteria_v1_by_query",
         QStringLiteral(
             "hysteria://hy1.example.com:36712?protocol=udp&auth=secret&upmbps=50&downmbps=100#H1"),
         Kind{T::hysteria, "hy1.example.com"}},
        {"hysteria_with_user_is_v2", QStringLiteral("hysteria://pw@hy1.example.com:443?auth=secret#v2"),
         Kind{T::hysteria2, "hy1.example.com"}},
        {"hysteria_upper_case_scheme", QStringLiteral("HYSTERIA://pw@hy1.example.com:443"),
         Kind{T::hysteria2, "hy1.example.com"}},
        {"tuic", kTuic, Kind{T::tuic, "tuic.example.com"}},
        {"anytls", QStringLiteral("anytls://pw@any.example.com:443?sni=any.example.com#A"),
         Kind{T::anytls, "any.example.com"}},
        {"socks5_upper_case", QStringLiteral("SOCKS5://user:pass@198.51.100.30:1080#S"),
         Kind{T::socks, "198.51.100.30"}},
        {"socks4a", QStringLiteral("socks4a://user@198.51.100.31:1080"), Kind{T::socks, "198.51.100.31"}},
        {"ssh", QStringLiteral("ssh://root:pw@198.51.100.40:22#SSH"), Kind{T::ssh, "198.51.100.40"}},
        {"http_proxy_with_user", QStringLiteral("http://user:pass@198.51.100.50:3128"),
         Kind{T::http, "198.51.100.50"}},
        {"http_proxy_with_name_only", QStringLiteral("http://198.51.100.50:3128#Office"),
         Kind{T::http, "198.51.100.50"}},
        {"http_without_user_or_name", QStringLiteral("http://198.51.100.50:3128"), std::nullopt},
        {"http_with_path", QStringLiteral("http://user:pass@198.51.100.50:3128/path"), std::nullopt},
        {"http_web_page", QStringLiteral("https://example.com/sub?token=abc"), std::nullopt},
        {"https_without_port", QStringLiteral("https://user:pass@proxy.example.com"), std::nullopt},
        {"https_proxy", QStringLiteral("https://user:pass@proxy.example.com:443?sni=proxy.example.com"),
         Kind{T::http, "proxy.example.com"}},
        {"amnezia_first_container", amneziaTwoContainers(), Kind{T::wireguard, "203.0.113.81"}},
        {"amnezia_without_usable_container",
         amneziaLink(QStringLiteral(R"({"description":"x","containers":[{"awg":{"last_config":""}}]})")),
         std::nullopt},
        {"ssd_first_server", ssdLink(), Kind{T::shadowsocks, "198.51.100.60"}},
        {"ssd_without_servers",
         QStringLiteral("ssd://") + b64(QStringLiteral(R"({"airport":"A","servers":[]})")), std::nullopt},
        {"ovpn_share_link", QStringLiteral("ovpn://") + b64url(kOvpnText) + QStringLiteral("#Office"),
         Kind{T::openvpn, "203.0.113.70"}},
        {"openvpn_share_link_upper_case", QStringLiteral("OpenVPN://") + b64(kOvpnText),
         Kind{T::openvpn, "203.0.113.70"}},
        {"dnst_upper_case",
         QStringLiteral("DNST://t.example.com/dnstt/socks?pubkey=") + kPubKey + QStringLiteral("#Tunnel"),
         Kind{T::dnstt, "t.example.com"}},
        {"dns_upper_case", QStringLiteral("DNS://9.9.9.9#Quad9"), Kind{T::dns, "9.9.9.9"}},
        {"dns_ipv6", QStringLiteral("dns://[2001:db8::53]:5353"), Kind{T::dns, "2001:db8::53"}},
        {"wireguard_ini", kWgIni, Kind{T::wireguard, "203.0.113.80"}},
        {"json_object", kSingBoxOutbound, Kind{T::raw, "198.51.100.91"}},
        {"json_array_is_not_one_profile", QStringLiteral("[") + kSingBoxOutbound + QStringLiteral("]"),
         std::nullopt},
        {"openvpn_profile_text", kOvpnText, Kind{T::openvpn, "203.0.113.70"}},
        {"openvpn_directives_on_one_line", QStringLiteral("remote 203.0.113.70 1194"), std::nullopt},
        {"base64_of_a_link", b64(kVless), std::nullopt},
        {"empty", QString(), std::nullopt},
        {"blanks", QStringLiteral(" \n\t "), std::nullopt},
        {"prose", QStringLiteral("Remaining traffic: 12 GB"), std::nullopt},
        {"unknown_scheme", QStringLiteral("foo://bar@198.51.100.1:1"), std::nullopt},
    };
}

INSTANTIATE_TEST_SUITE_P(Rows, Dispatch, ::testing::ValuesIn(dispatchCases()),
                         [](const auto& row) { return std::string(row.param.name); });

// Texts that break each reader in its own way; none of them may escape as an exception.
TEST(ParseHostileInput, GivesNoneWithoutThrowing) {
    const QStringList inputs = {
        QStringLiteral("vless://"),
        QStringLiteral("vless://[::1"),
        QStringLiteral("vless://u@h:99999999999999999999"),
        QStringLiteral("vless://u@h:443?type=carrier-pigeon"),
        QStringLiteral("vless://u@h:443#%E0%A4"),
        QStringLiteral("vmess://"),
        QStringLiteral("vmess://%%%"),
        QStringLiteral("vmess://") + b64(QStringLiteral("[1,2,3]")),
        QStringLiteral("vmess://") + b64(QStringLiteral(R"({"add":{"x":[1]},"port":{"a":1},"aid":[]})")),
        QStringLiteral("vmess://") + b64(QString(200000, u'[')),
        QStringLiteral("ss://"),
        QStringLiteral("ss://@:"),
        QStringLiteral("ss://bWV0aG9k@h:notaport"),
        QStringLiteral("hysteria2://pw@h:9-1"),
        QStringLiteral("hy2://pw@[::1:443"),
        QStringLiteral("socks5://u@:1080"),
        QStringLiteral("socks5://u@h:0"),
        QStringLiteral("ssh://u@h:-22"),
        QStringLiteral("http://u@h:abc"),
        QStringLiteral("vpn://%%%%"),
        QStringLiteral("vpn://") + b64url(QStringLiteral("   ")),
        QStringLiteral("ssd://") + b64(QStringLiteral(R"({"servers":{"a":1}})")),
        QStringLiteral("ovpn://!!!"),
        QStringLiteral("dnst://") + b64(QStringLiteral(R"({"transport":"x","backend":[]})")),
        QStringLiteral("dns://[zz]"),
        QStringLiteral(
            "{\"outbounds\":[{\"type\":\"vless\",\"detour\":\"a\"},{\"tag\":\"a\",\"detour\":\"a\"}]}"),
        QStringLiteral("{\"protocol\":\"vless\",\"settings\":[]}"),
        QStringLiteral("{") + QString(100000, u'['),
        QStringLiteral("[Interface]\n[Peer]\nEndpoint = [::1\n"),
        QString::fromUtf8("vless://\xff\xfe@h:1"),
        QString(QChar(0xD800)) + QStringLiteral("vless://u@h:1"),
    };
    for (const QString& input : inputs) {
        std::optional<ProxyProfile> p;
        EXPECT_NO_THROW(p = ConfigParser::parse(input)) << toStd(input.left(80));
        std::vector<ProxyProfile> list;
        EXPECT_NO_THROW(list = ConfigParser::parseSubscription(input)) << toStd(input.left(80));
    }
}

struct SchemeCase {
    QString text;
    const char16_t* pattern;
    bool expected;
};

TEST(SchemePrefix, SkipsOnlyTheFourBlanksAndFoldsOnlyAsciiLetters) {
    const SchemeCase cases[] = {
        {QStringLiteral("dns://1.1.1.1"), u"dns://", true},
        {QStringLiteral(" \t\r\nDNS://1.1.1.1"), u"dns://", true},
        {QStringLiteral("DnS://"), u"dns://", true},
        {QStringLiteral("\u00a0dns://1.1.1.1"), u"dns://", false},  // no-break space is not skipped
        {QStringLiteral("\vdns://1.1.1.1"), u"dns://", false},
        {QStringLiteral("dns:/"), u"dns://", false},
        {QStringLiteral(""), u"dns://", false},
        {QStringLiteral("dnss://"), u"dns://", false},
        {QStringLiteral("\u0130ssh://"), u"issh://", false},  // dotted capital I is not ASCII
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigParser::_hasSchemePrefix(c.text, c.pattern), c.expected) << toStd(c.text);
}

TEST(Trim, RemovesUnicodeBlanksAndTheByteOrderMark) {
    const QString core = QStringLiteral("vless://u@h:1");
    const QString wrapped =
        QStringLiteral("\uFEFF\u00a0\u2003\t\n") + core + QStringLiteral("\u3000\r\n\uFEFF");
    EXPECT_EQ(ConfigParser::_trim(wrapped), core);
    EXPECT_EQ(ConfigParser::_trim(core), core);
    EXPECT_EQ(ConfigParser::_trim(QStringLiteral("\uFEFF \uFEFF")), QString());
}

struct B64Case {
    const char* name;
    QString input;
    std::optional<QString> expected;
};

TEST(TryB64, AcceptsEveryAlphabetAndPaddingAndRefusesTheRest) {
    const QString text = QStringLiteral("vless://ü@h:1?a=b~~~>>>???\n");  // "~>?" make "+" and "/" appear
    const QString standard = b64(text);
    ASSERT_TRUE(standard.contains(u'+') || standard.contains(u'/'));
    ASSERT_TRUE(standard.endsWith(u'='));
    const B64Case cases[] = {
        {"padded", standard, text},
        {"unpadded", QString(standard).remove(u'='), text},
        {"url_safe", b64url(text), text},
        {"url_safe_padded", b64(text, QByteArray::Base64UrlEncoding), text},
        {"line_wrapped_crlf", wrapped(standard, QStringLiteral("\r\n")), text},
        {"blanks_around", QStringLiteral("  ") + standard + QStringLiteral("\n"), text},
        {"empty", QString(), QString()},
        {"remainder_of_one", QStringLiteral("QUJDQ"), std::nullopt},
        {"remainder_of_one_wrapped", QStringLiteral("QU\nJD\r\nQ"), std::nullopt},
        {"outside_alphabet", QStringLiteral("QUJD*EFG"), std::nullopt},
        {"non_ascii", QStringLiteral("QUJDé"), std::nullopt},
        {"padding_in_the_middle", QStringLiteral("QQ==QUJD"), std::nullopt},
        {"three_pad_characters", QStringLiteral("Q==="), std::nullopt},
        {"not_utf8", QString::fromLatin1(QByteArray("\xff\xfe\xfd").toBase64()), std::nullopt},
        {"overlong_utf8", QString::fromLatin1(QByteArray("\xc0\xaf").toBase64()), std::nullopt},
        {"encoded_surrogate", QString::fromLatin1(QByteArray("\xed\xa0\x80").toBase64()), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ConfigParser::_tryB64(c.input), c.expected) << c.name;
}

TEST(TryB64, RefusesInputThatDecodesPastTheBound) {
    constexpr qsizetype kBound = 16 * 1024 * 1024;
    const QString atBound = QString(kBound / 3 * 4, u'Q');        // decodes to 16 MiB - 1 bytes
    const QString pastBound = QString(kBound / 3 * 4 + 4, u'Q');  // decodes to 16 MiB + 2 bytes
    const std::optional<QString> ok = ConfigParser::_tryB64(atBound);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->size(), kBound / 3 * 3);
    EXPECT_FALSE(ConfigParser::_tryB64(pastBound).has_value());
    // Line breaks do not count towards the bound.
    EXPECT_TRUE(ConfigParser::_tryB64(wrapped(atBound)).has_value());
}

// Plain bodies are bounded like decoded ones, single links far below that.
struct BoundCase {
    const char* name;
    bool wholeBody;  // parseSubscription, else parse
    QString input;
    std::size_t profiles;
};

TEST(InputBounds, RefuseBodiesAndLinksPastTheirBound) {
    constexpr qsizetype kBody = 16 * 1024 * 1024;
    constexpr qsizetype kLink = 1024 * 1024;
    // A readable link with its name grown to the size.
    const auto linkOf = [](qsizetype size) {
        QString link = QString(kVless).left(kVless.indexOf(u'#') + 1);
        return link + QString(size - link.size(), u'x');
    };
    // One link, then blank lines up to the size: little to read, much to hold.
    const auto padded = [](const QString& head, qsizetype size) {
        return head + QString(size - head.size(), u'\n');
    };
    // One closing brace pushed out to the size by blanks inside the object.
    const auto jsonOf = [](qsizetype size) {
        const QString open = QString(kSingBoxOutbound).chopped(1);
        return open + QString(size - open.size() - 1, u' ') + QStringLiteral("}");
    };
    QString manyLinks;
    std::size_t manyCount = 0;
    while (manyLinks.size() < 3 * 1024 * 1024) {
        manyLinks += (manyCount % 2 ? kTrojan : kVless) + QStringLiteral("\n");
        ++manyCount;
    }
    const QString between = kTrojan + QStringLiteral("\n%1\n") + kHy2;
    const BoundCase cases[] = {
        {"plain_body_at_the_bound", true, padded(kVless + QStringLiteral("\n"), kBody), 1},
        {"plain_body_past_the_bound", true, padded(kVless + QStringLiteral("\n"), kBody + 1), 0},
        {"megabytes_of_links", true, manyLinks, manyCount},
        {"link_at_the_bound", false, linkOf(kLink), 1},
        {"link_past_the_bound", false, linkOf(kLink + 1), 0},
        {"line_at_the_link_bound_in_a_body", true, between.arg(linkOf(kLink)), 3},
        {"line_past_the_link_bound_in_a_body", true, between.arg(linkOf(kLink + 1)), 2},
        {"json_at_the_bound", false, jsonOf(kBody), 1},
        {"json_past_the_bound", false, jsonOf(kBody + 1), 0},
        {"json_body_past_the_bound", true, jsonOf(kBody + 1), 0},
    };
    for (const auto& c : cases) {
        const std::size_t got = c.wholeBody ? ConfigParser::parseSubscription(c.input).size()
                                            : std::size_t(ConfigParser::parse(c.input).has_value());
        EXPECT_EQ(got, c.profiles) << c.name;
    }
}

TEST(PercentDecoding, GivesTheTextItselfWhenItCannotBeDecoded) {
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {QStringLiteral("My%20Server"), QStringLiteral("My Server")},
        {QStringLiteral("a+b"), QStringLiteral("a+b")},
        {QStringLiteral("%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0"), QStringLiteral("Москва")},
        {QStringLiteral("%f0%9f%87%a9%f0%9f%87%aa DE"), QStringLiteral("🇩🇪 DE")},
        {QStringLiteral("100%"), QStringLiteral("100%")},
        {QStringLiteral("%zz%41"), QStringLiteral("%zz%41")},
        {QStringLiteral("%FF"), QStringLiteral("%FF")},
        {QString(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(ConfigParser::_pct(c.input), c.expected) << toStd(c.input);
}

TEST(LooseQuery, LowerCasesKeysDecodesValuesAndKeepsTheLastOne) {
    const TextMap q = ConfigParser::_looseQuery(QStringLiteral(
        "socks://h:1/p?SNI=A.example.com&&alpn=h2%2Ch3&flag&=lone&name=a+b%2Bc&sni=b.example.com"
        "&Peer%20Name=x#frag?ignored=1"));
    const std::vector<std::pair<QString, QString>> expected = {
        {"sni", "b.example.com"}, {"alpn", "h2,h3"},  {"flag", ""}, {"", "lone"},
        {"name", "a b+c"},        {"peer name", "x"},
    };
    ASSERT_EQ(q.size(), expected.size());
    std::size_t i = 0;
    for (const auto& [key, value] : q) {
        EXPECT_EQ(key, expected[i].first);
        EXPECT_EQ(value, expected[i].second) << toStd(key);
        ++i;
    }
    EXPECT_TRUE(ConfigParser::_looseQuery(QStringLiteral("socks://h:1")).empty());
}

struct SplitCase {
    const char* name;
    QString link;
    const char* error;  // none: the split succeeds
    QString scheme = {};
    OptText userInfo = {};
    QString host = {};
    std::optional<int> port = {};
    QString path = {};
    QString fragment = {};
};

TEST(SplitLink, CutsTheLinkLeniently) {
    const SplitCase cases[] = {
        {"ipv6_with_user_and_name", QStringLiteral("socks5://user:pa%3Ass@[2001:db8::1]:1080#My%20Proxy"),
         nullptr, "socks5", QStringLiteral("user:pa%3Ass"), "2001:db8::1", 1080, "", "My Proxy"},
        {"upper_case_scheme_path_query", QStringLiteral("HTTP://u:p@Proxy.Example.com:8080/path/x?sni=a#n"),
         nullptr, "http", QStringLiteral("u:p"), "Proxy.Example.com", 8080, "/path/x", "n"},
        {"last_at_splits", QStringLiteral("socks://a@b@h:1"), nullptr, "socks", QStringLiteral("a@b"), "h", 1,
         "", ""},
        {"empty_user_info", QStringLiteral("socks://@h:1"), nullptr, "socks", QStringLiteral(""), "h", 1, "",
         ""},
        {"no_port", QStringLiteral("ssh://h"), nullptr, "ssh", std::nullopt, "h", std::nullopt, "", ""},
        {"ipv6_without_port", QStringLiteral("ssh://[::1]/x"), nullptr, "ssh", std::nullopt, "::1",
         std::nullopt, "/x", ""},
        {"host_before_last_colon", QStringLiteral("socks://a:b:1080"), nullptr, "socks", std::nullopt, "a:b",
         1080, "", ""},
        {"undecodable_fragment_kept", QStringLiteral("socks://h:1#100%"), nullptr, "socks", std::nullopt, "h",
         1, "", "100%"},
        {"no_scheme", QStringLiteral("h:1080"), "no scheme"},
        {"scheme_at_start", QStringLiteral("://h:1080"), "no scheme"},
        {"unclosed_bracket", QStringLiteral("socks://[::1:1080"), "bad host"},
        {"empty_host", QStringLiteral("socks://u@:1080"), "no host"},
        {"empty_host_bad_port", QStringLiteral("socks://u@:0"), "no host"},
        {"port_zero", QStringLiteral("socks://h:0"), "bad port"},
        {"port_too_big", QStringLiteral("socks://h:65536"), "bad port"},
        {"port_huge", QStringLiteral("socks://h:99999999999999999999999"), "bad port"},
        {"port_not_integer", QStringLiteral("socks://h:80a"), "invalid integer: 80a"},
        {"port_empty", QStringLiteral("socks://h:"), "invalid integer: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error) {
            try {
                ConfigParser::_splitLink(c.link);
                ADD_FAILURE() << "no error";
            } catch (const ConfigFormatException& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
            continue;
        }
        const SplitLink s = ConfigParser::_splitLink(c.link);
        EXPECT_EQ(s.scheme, c.scheme);
        EXPECT_EQ(s.userInfo, c.userInfo);
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.path, c.path);
        EXPECT_EQ(s.fragment, c.fragment);
    }
}

TEST(SplitLink, ReadsTheQueryLoosely) {
    const SplitLink s =
        ConfigParser::_splitLink(QStringLiteral("https://u@h:443/?SNI=x.example.com&ALPN=h2#n"));
    EXPECT_EQ(s.query.value(QStringLiteral("sni")), QStringLiteral("x.example.com"));
    EXPECT_EQ(s.query.value(QStringLiteral("alpn")), QStringLiteral("h2"));
    EXPECT_EQ(s.path, QStringLiteral("/"));
}

struct BoolCase {
    QString input;
    bool expected;
};

TEST(HttpProxyLink, NeedsPortCredentialsAndOnlyTlsQueryKeys) {
    const BoolCase cases[] = {
        {QStringLiteral("http://user:pass@198.51.100.50:3128"), true},
        {QStringLiteral("  https://user:pass@proxy.example.com:443/?sni=a&fp=chrome&allowInsecure=1  "),
         true},
        {QStringLiteral("http://198.51.100.50:3128#Office"), false},  // a name is no credential
        {QStringLiteral("http://user:pass@198.51.100.50"), false},
        {QStringLiteral("http://user:pass@198.51.100.50:3128/login"), false},
        {QStringLiteral("http://user:pass@198.51.100.50:3128?token=1"), false},
        {QStringLiteral("http://user:pass@198.51.100.50:3128 #a b"), false},
        {QStringLiteral("socks5://user:pass@198.51.100.50:1080"), false},
        {QStringLiteral("http://@198.51.100.50:3128"), false},
        {QStringLiteral("http://user@:3128"), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigParser::looksLikeHttpProxyLink(c.input), c.expected) << toStd(c.input);
    EXPECT_TRUE(ConfigParser::_httpProxyShaped(QStringLiteral("http://198.51.100.50:3128#Office"), true));
    EXPECT_TRUE(ConfigParser::_httpProxyShaped(QStringLiteral("http://198.51.100.50:3128"), false));
    EXPECT_FALSE(ConfigParser::_httpProxyShaped(QStringLiteral("http://198.51.100.50:3128"), true));
}

TEST(HysteriaVersion, UserInformationMeansVersionTwo) {
    const BoolCase cases[] = {
        {QStringLiteral("hysteria://h.example.com:443?auth=x"), true},
        {QStringLiteral("hysteria://h.example.com:443?UpMbps=10"), true},
        {QStringLiteral("hysteria://h.example.com:443/?obfsParam=k"), true},
        {QStringLiteral("hysteria://h.example.com:443?protocol=udp"), true},
        {QStringLiteral("hysteria://h.example.com:443?peer=sni.example.com"), true},
        {QStringLiteral("hysteria://pw@h.example.com:443?auth=x&upmbps=10"), false},
        {QStringLiteral("hysteria://h.example.com:443?sni=x"), false},
        {QStringLiteral("hysteria://h.example.com:443#auth=x"), false},
        {QStringLiteral("hysteria://h.example.com:443/p@th?auth=x"), true},  // "@" after the authority
        {QStringLiteral("hysteria:h.example.com?auth=x"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigParser::isHysteria1Link(c.input), c.expected) << toStd(c.input);
}

TEST(AmneziaWg, KnownByItsSchemeOrAJunkCountParameter) {
    const QString amneziaIni = QString(kWgIni).replace(QStringLiteral("DNS = 1.1.1.1"),
                                                       QStringLiteral("DNS = 1.1.1.1\nJc = 4\nJmin = 40"));
    const BoolCase cases[] = {
        {QStringLiteral("awg://k@h:1"), true},
        {QStringLiteral(" AmneziaWG://k@h:1"), true},
        {QStringLiteral("wg://k@h:1?publickey=p&jc=4"), true},
        {QStringLiteral("wireguard://k@h:1?JC = 4"), true},
        {QStringLiteral("wireguard://k@h:1?xjc=4"), false},
        {QStringLiteral("wireguard://k@h:1?publickey=p"), false},
        {amneziaIni, true},
        {kWgIni, false},
        {QStringLiteral("vless://u@h:1?jc=4"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigParser::isAmneziaWgUri(c.input), c.expected) << toStd(c.input);
}

TEST(Placeholders, AreExactHostTexts) {
    const BoolCase cases[] = {
        {QStringLiteral("127.0.0.1"), true},    {QStringLiteral(" 0.0.0.0 "), true},
        {QStringLiteral("localhost"), true},    {QStringLiteral("::1"), true},
        {QStringLiteral("8.8.8.8"), true},      {QStringLiteral("127.0.0.2"), false},
        {QStringLiteral("LOCALHOST"), false},   {QStringLiteral("[::1]"), false},
        {QStringLiteral("example.com"), false}, {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigParser::isPlaceholderHost(c.input), c.expected) << toStd(c.input);
}

TEST(InfoLines, PointAtPlaceholderHosts) {
    const BoolCase cases[] = {
        {QStringLiteral(
             "vless://00000000-0000-0000-0000-000000000000@127.0.0.1:1?security=none#Expires%202026-01-31"),
         true},
        {QStringLiteral("  trojan://x@0.0.0.0:1#Traffic%20left%3A%2010%20GB  "), true},
        {QStringLiteral("ss://") + b64url(QStringLiteral("aes-128-gcm:x")) +
             QStringLiteral("@localhost:1#Support"),
         true},
        {QStringLiteral("vless://u@[::1]:1#v6"), true},
        {QStringLiteral("vless://u@8.8.8.8:1#Channel"), true},
        {kVless, false},
        {QStringLiteral("dns://127.0.0.1"), false},
        {QStringLiteral("ovpn://") + b64url(QStringLiteral("client\nremote 127.0.0.1 1194\n")), false},
        {QStringLiteral("just words"), false},
        {QString(), false},
    };
    // Twice: the second round answers from the memo.
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases)
            EXPECT_EQ(ConfigParser::isInfoUri(c.input), c.expected) << round << ' ' << toStd(c.input);
}

TEST(InfoLines, StayCorrectAcrossMemoResets) {
    for (int i = 0; i < 1300; ++i) {
        const QString host =
            i % 2 ? QStringLiteral("127.0.0.1") : QStringLiteral("198.51.100.%1").arg(i % 250 + 1);
        const QString link = QStringLiteral("trojan://pw%1@%2:443#n").arg(i).arg(host);
        ASSERT_EQ(ConfigParser::isInfoUri(link), i % 2 == 1) << toStd(link);
    }
}

struct BodyCase {
    const char* name;
    QString body;
    std::vector<Kind> expected;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class Subscription : public ::testing::TestWithParam<BodyCase> {};

TEST_P(Subscription, ReadsEveryUsableEntryInOrder) {
    const BodyCase& c = GetParam();
    const std::vector<ProxyProfile> got = ConfigParser::parseSubscription(c.body);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(proxyTypeName(got[i].type), proxyTypeName(c.expected[i].type)) << i;
        EXPECT_EQ(got[i].server, c.expected[i].server) << i;
    }
}

std::vector<BodyCase> bodyCases() {
    using T = ProxyType;
    const QString lines = kVless + QStringLiteral("\n") + vmessLink() + QStringLiteral("\r\n") + kTrojan +
                          QStringLiteral("\r") + ssLink() + QStringLiteral("\n\n  ") + kHy2 +
                          QStringLiteral("\n");
    const std::vector<Kind> five = {{T::vless, "vpn.example.com"},
                                    {T::vmess, "198.51.100.7"},
                                    {T::trojan, "203.0.113.9"},
                                    {T::shadowsocks, "198.51.100.20"},
                                    {T::hysteria2, "hy.example.com"}};
    const QString unpadded = [&] {
        // Pick a body whose base64 needs padding, so that dropping it matters.
        QString body = lines + QStringLiteral("#");
        while (b64(body).endsWith(QStringLiteral("=")) == false) body += QStringLiteral("#");
        return body;
    }();
    const QString unpaddable = [&] {
        QString body = lines;
        while (body.toUtf8().size() % 3 != 0) body += QStringLiteral("#");
        return body;
    }();
    const QString jsonArray =
        QStringLiteral("[") + kSingBoxOutbound + QStringLiteral(",42,{\"foo\":1},") +
        QString(kSingBoxOutbound).replace(QStringLiteral("198.51.100.91"), QStringLiteral("198.51.100.92")) +
        QStringLiteral("]");
    return {
        {"plain_lines_mixed_breaks", lines, five},
        {"base64_padded", b64(lines), five},
        {"base64_unpadded", QString(b64(unpadded)).remove(u'='), five},
        {"base64_url_safe", b64url(lines), five},
        {"base64_line_wrapped", wrapped(b64(lines), QStringLiteral("\r\n")), five},
        {"base64_remainder_of_one_is_not_decoded", b64(unpaddable) + QStringLiteral("Q"), {}},
        {"bad_lines_between_good_ones",
         QStringLiteral("Welcome!\nvless://[::1\n") + kVless +
             QStringLiteral("\nhy2://pw@h:9-1\nss://%%%\n") + kTuic +
             QStringLiteral("\nhttp://198.51.100.50:3128\n"),
         {{T::vless, "vpn.example.com"}, {T::tuic, "tuic.example.com"}}},
        {"container_lines_give_all_their_profiles",
         amneziaTwoContainers() + QStringLiteral("\n") + ssdLink() + QStringLiteral("\n") + kTrojan,
         {{T::wireguard, "203.0.113.81"},
          {T::openvpn, "203.0.113.70"},
          {T::shadowsocks, "198.51.100.60"},
          {T::shadowsocks, "198.51.100.61"},
          {T::trojan, "203.0.113.9"}}},
        {"json_array", jsonArray, {{T::raw, "198.51.100.91"}, {T::raw, "198.51.100.92"}}},
        {"json_array_base64", b64(jsonArray), {{T::raw, "198.51.100.91"}, {T::raw, "198.51.100.92"}}},
        {"json_array_without_usable_element", QStringLiteral("[1, \"two\", {\"foo\": 3}]"), {}},
        {"json_empty_array", QStringLiteral("[]"), {}},
        {"json_object", kSingBoxOutbound, {{T::raw, "198.51.100.91"}}},
        {"json_broken", QStringLiteral("[{\"type\":"), {}},
        {"wireguard_ini", kWgIni, {{T::wireguard, "203.0.113.80"}}},
        {"wireguard_ini_base64", b64(kWgIni), {{T::wireguard, "203.0.113.80"}}},
        {"openvpn_text", kOvpnText, {{T::openvpn, "203.0.113.70"}}},
        {"openvpn_text_base64", b64(kOvpnText), {{T::openvpn, "203.0.113.70"}}},
        {"single_link",
         QStringLiteral("\n  ") + kVless + QStringLiteral("  \n"),
         {{T::vless, "vpn.example.com"}}},
        {"empty", QString(), {}},
        {"not_base64_prose", QStringLiteral("No servers for you today"), {}},
    };
}

INSTANTIATE_TEST_SUITE_P(Bodies, Subscription, ::testing::ValuesIn(bodyCases()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Subscription, ParseDoesNotDecodeWhatTheSubscriptionDecodes) {
    EXPECT_FALSE(ConfigParser::parse(b64(kVless)).has_value());
    EXPECT_EQ(ConfigParser::parseSubscription(b64(kVless)).size(), 1u);
}

// Several threads share the info memo (and reset it by overflowing it) while others read bodies.
TEST(Concurrency, ParallelCallsGiveTheSingleThreadedResults) {
    std::vector<QString> links;
    for (int i = 0; i < 700; ++i)
        links.push_back(i % 3 == 0
                            ? QStringLiteral("vless://u%1@127.0.0.1:1#info").arg(i)
                            : QStringLiteral("trojan://pw%1@203.0.113.%2:443#n").arg(i).arg(i % 200 + 1));
    QString body;
    for (const QString& l : links) body += l + QStringLiteral("\n");
    const QString encoded = b64(body);
    QStringList expectedServers;
    for (const ProxyProfile& p : ConfigParser::parseSubscription(encoded)) expectedServers.append(p.server);
    ASSERT_EQ(expectedServers.size(), qsizetype(links.size()));

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                if (t % 2 == 0) {
                    for (std::size_t i = 0; i < links.size(); ++i)
                        if (ConfigParser::isInfoUri(links[(i + t * 37) % links.size()]) !=
                            ((i + t * 37) % links.size() % 3 == 0))
                            ++mismatches;
                } else {
                    QStringList servers;
                    for (const ProxyProfile& p : ConfigParser::parseSubscription(encoded))
                        servers.append(p.server);
                    if (servers != expectedServers) ++mismatches;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace harlix
