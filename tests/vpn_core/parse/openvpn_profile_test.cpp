#include "vpn_core/parse/openvpn_profile.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace harlix;

namespace {

QString ovpnFixture(const char* name) {
    return QString::fromStdString(test::fixtureText(std::string("openvpn/") + name));
}

QString lines(std::initializer_list<const char*> parts) {
    QString out;
    for (const char* p : parts) out += QString::fromUtf8(p) + QLatin1Char('\n');
    return out;
}

const char* const kNoRemote = "no `remote` line: the profile names no server to connect to";
const char* const kTap =
    "TAP mode (`dev tap`) is not supported: only routed `dev tun` profiles run on mobile OpenVPN cores";
const char* const kNoCa =
    "no CA: the profile has neither an inline `<ca>` block nor a `pkcs12` bundle, so the server certificate "
    "cannot be verified";
const char* const kNoAuth =
    "nothing to authenticate with: no inline `<cert>`/`<key>`, no `pkcs12` and no `auth-user-pass`";

// Profiles made by easy-rsa, openssl and openvpn --genkey (see make_fixtures.sh). A row names the
// fields that differ from a plain routed UDP profile with a CA and nothing else.
struct FixtureCase {
    const char* file;
    std::vector<OpenVpnRemote> remotes;
    const char* proto = "udp";
    const char* dev = "tun";
    bool needsAuth = false;
    std::optional<const char*> inlineUser = std::nullopt;
    std::optional<const char*> inlinePassword = std::nullopt;
    bool hasCertKey = false;
    bool hasTlsCrypt = false;
    bool hasTlsCryptV2 = false;
    bool hasTlsAuth = false;
    std::optional<int> keyDirection = std::nullopt;
    bool hasPkcs12 = false;
    std::optional<const char*> cipher = std::nullopt;
    QStringList dataCiphers = {};
    std::optional<const char*> authDigest = std::nullopt;
    std::optional<int> tunMtu = std::nullopt;
    std::optional<int> mssfix = std::nullopt;
    const char* validationError = nullptr;  // nullptr: usable
};

const FixtureCase kFixtures[] = {
    {.file = "cert_udp.ovpn",
     .remotes = {{"vpn.example.com", 1194, "udp"}},
     .hasCertKey = true,
     .hasTlsCrypt = true,
     .cipher = "AES-256-GCM",
     .dataCiphers = {"AES-256-GCM", "CHACHA20-POLY1305"},
     .authDigest = "SHA256",
     .tunMtu = 1420,
     .mssfix = 1380},
    {.file = "userpass_tcp.ovpn",
     .remotes = {{"198.51.100.7", 443, "tcp"}, {"2001:db8::7", 1194, "udp"}},
     .proto = "tcp",
     .needsAuth = true,
     .hasTlsAuth = true,
     .keyDirection = 1,
     .authDigest = "SHA512"},
    {.file = "connections.ovpn",
     .remotes = {{"203.0.113.10", 1194, "udp"},
                 {"203.0.113.11", 443, "tcp"},
                 {"vpn2.example.com", 1195, "udp"}},
     .needsAuth = true},
    {.file = "pkcs12_v2.ovpn",
     .remotes = {{"vpn.example.com", 1194, "udp"}},
     .hasTlsCryptV2 = true,
     .hasPkcs12 = true},
    {.file = "tap.ovpn",
     .remotes = {{"192.0.2.44", 1194, "udp"}},
     .dev = "tap",
     .hasCertKey = true,
     .validationError = kTap},
    {.file = "inline_auth.ovpn",
     .remotes = {{"vpn.example.com", 1194, "udp"}},
     .needsAuth = true,
     .inlineUser = "alice",
     .inlinePassword = "s3cret pass"},
};

TEST(OpenVpnProfile, ReadsGeneratedProfiles) {
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.file);
        const QString text = ovpnFixture(c.file);
        ASSERT_FALSE(text.isEmpty());
        ASSERT_TRUE(OpenVpnProfile::looksLikeOvpn(text));
        const std::optional<OpenVpnProfile> p = OpenVpnProfile::parse(text);
        ASSERT_TRUE(p.has_value());
        EXPECT_FALSE(p->text().startsWith(QChar(0xFEFF)));
        EXPECT_EQ(p->text().size(), text.size() - (text.startsWith(QChar(0xFEFF)) ? 1 : 0));
        EXPECT_EQ(p->remotes(), c.remotes);
        EXPECT_EQ(p->host(), c.remotes.front().host);
        EXPECT_EQ(p->port(), c.remotes.front().port);
        EXPECT_EQ(p->proto(), QLatin1String(c.proto));
        EXPECT_EQ(p->dev(), QLatin1String(c.dev));
        EXPECT_EQ(p->needsAuth(), c.needsAuth);
        EXPECT_EQ(p->inlineUser(), c.inlineUser ? std::optional<QString>(*c.inlineUser) : std::nullopt);
        EXPECT_EQ(p->inlinePassword(),
                  c.inlinePassword ? std::optional<QString>(*c.inlinePassword) : std::nullopt);
        if (!c.hasPkcs12) {
            ASSERT_TRUE(p->ca().has_value());
            EXPECT_TRUE(p->ca()->startsWith(QLatin1String("-----BEGIN CERTIFICATE-----")));
            EXPECT_TRUE(p->ca()->endsWith(QLatin1String("-----END CERTIFICATE-----")));
        }
        EXPECT_EQ(p->cert().has_value(), c.hasCertKey);
        EXPECT_EQ(p->key().has_value(), c.hasCertKey);
        if (c.hasCertKey) {
            EXPECT_TRUE(p->key()->startsWith(QLatin1String("-----BEGIN PRIVATE KEY-----")));
        }
        EXPECT_EQ(p->tlsCrypt().has_value(), c.hasTlsCrypt);
        EXPECT_EQ(p->tlsCryptV2().has_value(), c.hasTlsCryptV2);
        EXPECT_EQ(p->tlsAuth().has_value(), c.hasTlsAuth);
        if (c.hasTlsAuth) {
            EXPECT_TRUE(p->tlsAuth()->startsWith(QLatin1String("-----BEGIN OpenVPN Static key V1-----")));
        }
        EXPECT_EQ(p->keyDirection(), c.keyDirection);
        EXPECT_EQ(p->hasPkcs12(), c.hasPkcs12);
        EXPECT_EQ(p->cipher(), c.cipher ? std::optional<QString>(*c.cipher) : std::nullopt);
        EXPECT_EQ(p->dataCiphers(), c.dataCiphers);
        EXPECT_EQ(p->authDigest(), c.authDigest ? std::optional<QString>(*c.authDigest) : std::nullopt);
        EXPECT_EQ(p->tunMtu(), c.tunMtu);
        EXPECT_EQ(p->mssfix(), c.mssfix);
        EXPECT_EQ(p->validationError(),
                  c.validationError ? std::optional<QString>(c.validationError) : std::nullopt);
    }
}

// A lost fixture fails the test that reads it, naming the file, instead of handing it no text.
TEST(OpenVpnProfileFixtures, MissingFileIsAnError) {
    try {
        test::fixtureText("openvpn/no-such-profile.ovpn");
        ADD_FAILURE() << "read a missing fixture";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("tests/fixtures/openvpn/no-such-profile.ovpn"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_THROW(test::fixtureText("openvpn"), std::runtime_error);  // a folder
}

struct RecognitionCase {
    const char* name;
    QString text;
    bool profile;
};

TEST(OpenVpnProfile, RecognisesProfileText) {
    const QString late = QString(4100, QLatin1Char('#')) + QStringLiteral("\nclient\n");
    const QString early = QStringLiteral("client\n") + QString(5000, QLatin1Char('#'));
    const RecognitionCase cases[] = {
        {"client line", lines({"client"}), true},
        {"client with argument", lines({"client extra"}), true},
        {"remote with a host", lines({"remote vpn.example.com"}), true},
        {"remote after a tab", QStringLiteral("remote\tvpn.example.com\n"), true},
        {"bare remote", lines({"remote", "remote   "}), false},
        {"remote-random is not remote", lines({"remote-random"}), false},
        {"dev tun0", lines({"dev tun0"}), true},
        {"dev TAP", lines({"dev TAP"}), true},
        {"dev-type tap", lines({"dev-type tap"}), true},
        {"dev null", lines({"dev null"}), false},
        {"ca block opener", lines({"  <ca>  ", "x", "</ca>"}), true},
        {"other block only", lines({"<cert>", "x", "</cert>"}), false},
        {"Client is case-sensitive", lines({"Client"}), false},
        {"only comments", lines({"# client", "; remote a.example.com"}), false},
        {"empty", QString(), false},
        {"blank", QStringLiteral(" \n\t\n"), false},
        {"JSON object", lines({"{", "client", "}"}), false},
        {"JSON array after blanks", QStringLiteral("  \n[\nclient\n]"), false},
        {"WireGuard after remote", lines({"remote vpn.example.com", "[Interface]", "PrivateKey = x"}), false},
        {"spaced peer section", lines({"client", "[ PEER ]"}), false},
        {"other bracket line", lines({"client", "[section]"}), true},
        {"bracket line first reads as JSON", lines({"[section]", "client"}), false},
        {"byte-order mark", QStringLiteral("\uFEFFclient\n"), true},
        {"CR line ends", QStringLiteral("# x\rclient\r"), true},
        {"sign past 4096 characters", late, false},
        {"sign before 4096 characters", early, true},
    };
    for (const RecognitionCase& c : cases) {
        EXPECT_EQ(OpenVpnProfile::looksLikeOvpn(c.text), c.profile) << c.name;
        EXPECT_EQ(OpenVpnProfile::parse(c.text).has_value(), c.profile) << c.name;
    }
}

struct RemoteCase {
    const char* name;
    QString text;
    std::vector<OpenVpnRemote> remotes;
};

TEST(OpenVpnProfile, ReadsRemotes) {
    const RemoteCase cases[] = {
        {"port and tcp-client",
         lines({"client", "remote vpn.example.com 443 tcp-client"}),
         {{"vpn.example.com", 443, "tcp"}}},
        {"bracketed IPv6 with udp6",
         lines({"client", "proto tcp", "remote [2001:db8::1] udp6"}),
         {{"2001:db8::1", 1194, "udp"}}},
        {"host only, no port directive", lines({"remote 192.0.2.1"}), {{"192.0.2.1", 1194, "udp"}}},
        {"profile-wide port and proto",
         lines({"port 8443", "proto tcp4", "remote 192.0.2.1"}),
         {{"192.0.2.1", 8443, "tcp"}}},
        {"comment after remote is a token",
         lines({"proto tcp", "remote 192.0.2.1 443 # main"}),
         {{"192.0.2.1", 443, "udp"}}},
        {"fourth token overrides the third",
         lines({"remote 192.0.2.1 tcp udp"}),
         {{"192.0.2.1", 1194, "udp"}}},
        {"port not a number gives the default",
         lines({"port x", "remote 192.0.2.1"}),
         {{"192.0.2.1", 1194, "udp"}}},
        {"numbers are kept as read", lines({"remote 192.0.2.1 99999"}), {{"192.0.2.1", 99999, "udp"}}},
        {"lone brackets stay", lines({"remote [] 1"}), {{"[]", 1, "udp"}}},
        {"short bracket text stays", lines({"remote [x 1"}), {{"[x", 1, "udp"}}},
        {"quoted host", lines({"remote \"vpn.example.com\" 1195"}), {{"vpn.example.com", 1195, "udp"}}},
        {"connection blocks after top-level remotes",
         lines({"client", "<connection>", "remote 192.0.2.2 443", "proto tcp", "</connection>",
                "remote 192.0.2.1", "proto udp"}),
         {{"192.0.2.1", 1194, "udp"}, {"192.0.2.2", 443, "tcp"}}},
        {"connection block inherits proto and port",
         lines({"client", "proto tcp", "port 995", "<connection>", "remote 192.0.2.2", "</connection>"}),
         {{"192.0.2.2", 995, "tcp"}}},
        {"open connection block is dropped", lines({"client", "<connection>", "remote 192.0.2.2 443"}), {}},
        {"remote inside another block is not a server",
         lines({"client", "<ca>", "remote 192.0.2.9", "</ca>"}),
         {}},
    };
    for (const RemoteCase& c : cases) {
        const std::optional<OpenVpnProfile> p = OpenVpnProfile::parse(c.text);
        ASSERT_TRUE(p.has_value()) << c.name;
        EXPECT_EQ(p->remotes(), c.remotes) << c.name;
        EXPECT_EQ(p->primary().has_value(), !c.remotes.empty()) << c.name;
        if (c.remotes.empty()) {
            EXPECT_EQ(p->host(), QString()) << c.name;
            EXPECT_EQ(p->port(), 0) << c.name;
        }
    }
}

TEST(OpenVpnProfile, DeviceKind) {
    const struct {
        QString text;
        const char* dev;
    } cases[] = {
        {lines({"client"}), "tun"},
        {lines({"dev tap0"}), "tap"},
        {lines({"dev TAP"}), "tap"},
        {lines({"dev tap", "dev-type tun"}), "tun"},
        {lines({"dev-type tap", "dev tun"}), "tap"},
        {lines({"client", "dev"}), "tun"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenVpnProfile::parse(c.text)->dev(), QLatin1String(c.dev)) << c.text.toStdString();
}

TEST(OpenVpnProfile, InlineBlocks) {
    // Upper-case opening tag: stored lower-cased, but only the lower-case closing line ends it.
    const auto upper = OpenVpnProfile::parse(lines({"client", "<CA>", "one", "</CA>", "two", "</ca>"}));
    EXPECT_EQ(upper->ca(), QStringLiteral("one\n</CA>\ntwo"));

    const auto open = OpenVpnProfile::parse(lines({"client", "<key>", "  k1  ", "k2"}));
    EXPECT_EQ(open->key(), QStringLiteral("k1  \nk2"));

    const auto emptyOpen = OpenVpnProfile::parse(QStringLiteral("client\n<key>"));
    EXPECT_FALSE(emptyOpen->key().has_value());

    const auto interior = OpenVpnProfile::parse(lines({"client", "<ca>", "", "  a  ", "  b", "", "</ca>"}));
    EXPECT_EQ(interior->ca(), QStringLiteral("a  \n  b"));

    const auto empty =
        OpenVpnProfile::parse(lines({"client", "remote 192.0.2.1", "auth-user-pass", "<ca>", "</ca>"}));
    EXPECT_EQ(empty->ca(), QString(QLatin1String("")));
    EXPECT_EQ(empty->validationError(), QString::fromUtf8(kNoCa));

    const auto later = OpenVpnProfile::parse(lines({"client", "<tls-auth>", "old", "</tls-auth>",
                                                    "<tls-auth>", "new", "</tls-auth>", "key-direction x"}));
    EXPECT_EQ(later->tlsAuth(), QStringLiteral("new"));
    EXPECT_FALSE(later->keyDirection().has_value());

    // Directives inside a block are not directives, and file arguments are not read.
    const auto files = OpenVpnProfile::parse(lines(
        {"client", "ca ca.crt", "tls-crypt ta.key", "<cert>", "cipher BF-CBC", "</cert>", "pkcs12 a.p12"}));
    EXPECT_FALSE(files->ca().has_value());
    EXPECT_FALSE(files->tlsCrypt().has_value());
    EXPECT_FALSE(files->cipher().has_value());
    EXPECT_TRUE(files->hasPkcs12());
}

TEST(OpenVpnProfile, Credentials) {
    const struct {
        const char* name;
        QString text;
        bool needsAuth;
        std::optional<QString> user = std::nullopt;
        std::optional<QString> password = std::nullopt;
    } cases[] = {
        {.name = "file argument", .text = lines({"client", "auth-user-pass creds.txt"}), .needsAuth = true},
        {.name = "bare directive", .text = lines({"client", "auth-user-pass"}), .needsAuth = true},
        {.name = "commented out", .text = lines({"client", "# auth-user-pass"}), .needsAuth = false},
        {.name = "block only",
         .text = lines({"client", "<auth-user-pass>", "  u  ", "   ", "p w", "extra", "</auth-user-pass>"}),
         .needsAuth = true,
         .user = QStringLiteral("u"),
         .password = QStringLiteral("p w")},
        {.name = "block with user only",
         .text = lines({"client", "<auth-user-pass>", "u", "</auth-user-pass>"}),
         .needsAuth = true,
         .user = QStringLiteral("u")},
        {.name = "empty block",
         .text = lines({"client", "<auth-user-pass>", "</auth-user-pass>"}),
         .needsAuth = true},
    };
    for (const auto& c : cases) {
        const auto p = OpenVpnProfile::parse(c.text);
        EXPECT_EQ(p->needsAuth(), c.needsAuth) << c.name;
        EXPECT_EQ(p->inlineUser(), c.user) << c.name;
        EXPECT_EQ(p->inlinePassword(), c.password) << c.name;
    }
}

TEST(OpenVpnProfile, ArgumentsAndNumbers) {
    const auto p =
        OpenVpnProfile::parse(lines({"client", "cipher", "auth \"\"", "data-ciphers \"AES-128-GCM: :x:\"",
                                     "tun-mtu -5", "mssfix 1e3", "key-direction 0", "cipher AES-128-CBC"}));
    EXPECT_FALSE(p->cipher().has_value());  // the first "cipher" decides, and it is empty
    EXPECT_FALSE(p->authDigest().has_value());
    EXPECT_EQ(p->dataCiphers(), QStringList({"AES-128-GCM", "x"}));
    EXPECT_EQ(p->tunMtu(), -5);
    EXPECT_FALSE(p->mssfix().has_value());
    EXPECT_EQ(p->keyDirection(), 0);
}

TEST(OpenVpnProfile, Tokens) {
    const struct {
        QString line;
        QStringList tokens;
    } cases[] = {
        {QStringLiteral("remote  a.example.com\t443"), {"remote", "a.example.com", "443"}},
        {QStringLiteral("auth-user-pass \"\""), {"auth-user-pass", ""}},
        {QStringLiteral("x ''"), {"x", ""}},
        {QStringLiteral("x \"a b\"c"), {"x", "a bc"}},
        {QStringLiteral("x a\"b c\"d"), {"x", "ab cd"}},
        {QStringLiteral("x \"a\\\"b\\\\c\""), {"x", "a\"b\\c"}},
        {QStringLiteral("x 'a\\'"), {"x", "a\\"}},
        {QStringLiteral("x a\\b"), {"x", "a\\b"}},
        {QStringLiteral("x \"end\\"), {"x", "end\\"}},
        {QStringLiteral("x \"unclosed run"), {"x", "unclosed run"}},
        {QStringLiteral("x '\"' \"'\""), {"x", "\"", "'"}},
        {QStringLiteral("   "), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(OpenVpnProfile::_tokens(c.line), c.tokens) << c.line.toStdString();
}

TEST(OpenVpnProfile, Validation) {
    const struct {
        const char* name;
        QString text;
        const char* error;
    } cases[] = {
        {"no remote",
         lines({"client", "<ca>", "c", "</ca>", "<cert>", "c", "</cert>", "<key>", "k", "</key>"}),
         kNoRemote},
        {"tap before no CA", lines({"remote 192.0.2.1", "dev tap"}), kTap},
        {"no CA", lines({"remote 192.0.2.1", "auth-user-pass"}), kNoCa},
        {"ca and user name", lines({"remote 192.0.2.1", "auth-user-pass", "<ca>", "c", "</ca>"}), nullptr},
        {"ca and nothing else", lines({"remote 192.0.2.1", "<ca>", "c", "</ca>"}), kNoAuth},
        {"ca and cert without key",
         lines({"remote 192.0.2.1", "<ca>", "c", "</ca>", "<cert>", "c", "</cert>"}), kNoAuth},
        {"ca, cert and empty key",
         lines({"remote 192.0.2.1", "<ca>", "c", "</ca>", "<cert>", "c", "</cert>", "<key>", "</key>"}),
         kNoAuth},
        {"ca, cert and key",
         lines({"remote 192.0.2.1", "<ca>", "c", "</ca>", "<cert>", "c", "</cert>", "<key>", "k", "</key>"}),
         nullptr},
        {"pkcs12 file stands for CA and key", lines({"remote 192.0.2.1", "pkcs12 bundle.p12"}), nullptr},
    };
    for (const auto& c : cases) {
        const auto p = OpenVpnProfile::parse(c.text);
        ASSERT_TRUE(p.has_value()) << c.name;
        EXPECT_EQ(p->validationError(), c.error ? std::optional<QString>(c.error) : std::nullopt) << c.name;
    }
}

TEST(OpenVpnShareLink, RoundTripsEveryFixture) {
    for (const char* file : {"cert_udp.ovpn", "userpass_tcp.ovpn", "connections.ovpn", "pkcs12_v2.ovpn",
                             "tap.ovpn", "inline_auth.ovpn"}) {
        const QString text = ovpnFixture(file);
        const QString withoutBom = text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
        for (const QString& name : {QString(), QStringLiteral("Home · office (ü) 100%")}) {
            const QString link = OpenVpnProfile::toShareUri(text, name);
            EXPECT_TRUE(OpenVpnProfile::looksLikeShareUri(link));
            EXPECT_FALSE(link.contains(QLatin1Char('=')));
            EXPECT_FALSE(link.contains(QLatin1Char('+')));
            EXPECT_FALSE(link.contains(QLatin1Char('/'), Qt::CaseSensitive) &&
                         link.indexOf(QLatin1Char('/'), 7) >= 0);
            EXPECT_EQ(OpenVpnProfile::decodeShareUri(link), withoutBom) << file;
            EXPECT_EQ(OpenVpnProfile::nameOfShareUri(link), name) << file;
        }
    }
}

TEST(OpenVpnShareLink, BuildsTheLink) {
    const QString text = QStringLiteral("client\n");
    EXPECT_EQ(OpenVpnProfile::toShareUri(text), QStringLiteral("ovpn://Y2xpZW50Cg"));
    EXPECT_EQ(OpenVpnProfile::toShareUri(QStringLiteral("\uFEFF") + text), OpenVpnProfile::toShareUri(text));
    EXPECT_EQ(OpenVpnProfile::toShareUri(text, QStringLiteral("My VPN")),
              QStringLiteral("ovpn://Y2xpZW50Cg#My%20VPN"));
    EXPECT_EQ(OpenVpnProfile::toShareUri(text, QStringLiteral("a-_.!~*'()b#/+ü")),
              QStringLiteral("ovpn://Y2xpZW50Cg#a-_.!~*'()b%23%2F%2B%C3%BC"));
    // "~~~" encodes to "fn5+" in the standard alphabet: the link must use the URL-safe one.
    EXPECT_EQ(OpenVpnProfile::toShareUri(QStringLiteral("~~~")), QStringLiteral("ovpn://fn5-"));
}

TEST(OpenVpnShareLink, DecodesBodies) {
    const struct {
        const char* link;
        std::optional<const char*> text;
    } cases[] = {
        {"ovpn://Y2xpZW50Cg", "client\n"},
        {"ovpn://Y2xpZW50Cg==", "client\n"},
        {"  OVPN://Y2xpZW50Cg#name  ", "client\n"},
        {"openvpn://Y2xp\nZW50\r\nCg", "client\n"},
        {"\t oPenVPN://Y2xpZW50Cg", "client\n"},
        {"ovpn://fn5+", "~~~"},
        {"ovpn://fn5-", "~~~"},
        {"ovpn://Pz8/", "???"},  // a trailing "/" that decodes is data, not dropped
        {"ovpn://Y2xpZW50Cg//", "client\n"},
        {"ovpn://Y2xpZW50/#x", "client"},
        {"ovpn://Y2xpZW50Cg/", "client\n\x0f"},  // decodes as it stands, so the "/" is kept
        {"ovpn://", std::nullopt},
        {"ovpn://#x", std::nullopt},
        {"ovpn://Y", std::nullopt},
        {"ovpn://Y2xpZ", std::nullopt},
        {"ovpn://Y2x=pZW50", std::nullopt},
        {"ovpn://Y2xp*W50", std::nullopt},
        {"ovpn://gA", std::nullopt},  // the byte 0x80 is not UTF-8
        {"vless://Y2xpZW50Cg", std::nullopt},
        {"x ovpn://Y2xpZW50Cg", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<QString> text = OpenVpnProfile::decodeShareUri(QString::fromUtf8(c.link));
        EXPECT_EQ(text, c.text ? std::optional<QString>(QString::fromUtf8(*c.text)) : std::nullopt) << c.link;
    }
}

// A share body may decode to at most 16 MiB; a larger one gives no text rather than the memory.
TEST(OpenVpnShareLink, DecodedSizeIsBounded) {
    const qsizetype limit = 16 * 1024 * 1024;
    const QString line = QStringLiteral("# padding line\n");
    for (const qsizetype size : {limit, limit + 1}) {
        QString text = QStringLiteral("client\n");
        text.reserve(size);
        while (text.size() + line.size() <= size) text += line;
        text += QString(size - text.size(), QLatin1Char('x'));
        ASSERT_EQ(text.size(), size);
        const std::optional<QString> decoded =
            OpenVpnProfile::decodeShareUri(OpenVpnProfile::toShareUri(text));
        if (size <= limit) {
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(decoded->size(), size);
        } else {
            EXPECT_FALSE(decoded.has_value());
        }
    }
}

// Profile text is bounded like a decoded share body.
TEST(OpenVpnProfile, TextSizeIsBounded) {
    const qsizetype limit = 16 * 1024 * 1024;
    const QString head = QStringLiteral("client\ndev tun\nremote 192.0.2.1 1194\n# ");
    for (const qsizetype size : {limit, limit + 1}) {
        const QString text = head + QString(size - head.size(), QLatin1Char('x'));
        EXPECT_EQ(OpenVpnProfile::parse(text).has_value(), size <= limit) << size;
    }
}

TEST(OpenVpnShareLink, Names) {
    const struct {
        const char* link;
        const char* name;
    } cases[] = {
        {"ovpn://Y2xpZW50Cg", ""},
        {"ovpn://Y2xpZW50Cg#", ""},
        {" ovpn://Y2xpZW50Cg#My%20VPN ", "My VPN"},
        {"ovpn://Y2xpZW50Cg#a+b", "a+b"},
        {"ovpn://Y2xpZW50Cg#%D0%9C%D0%B8%D1%80#2", "Мир#2"},
        {"ovpn://Y2xpZW50Cg#100%", "100%"},
        {"ovpn://Y2xpZW50Cg#%zz", "%zz"},
        {"ovpn://Y2xpZW50Cg#%C3", "%C3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenVpnProfile::nameOfShareUri(QString::fromUtf8(c.link)), QString::fromUtf8(c.name))
            << c.link;
}

TEST(OpenVpnCredentials, NormalizeAuth) {
    const struct {
        const char* name;
        QString text;
        QString expected;
    } cases[] = {
        {"file argument, no client line", lines({"dev tun", "auth-user-pass /etc/creds", "remote 192.0.2.1"}),
         lines({"auth-user-pass", "dev tun", "remote 192.0.2.1"})},
        {"after the first client line", QStringLiteral("dev tun\r\nclient\r\nAUTH-USER-PASS\r\nclient\r\n"),
         lines({"dev tun", "client", "auth-user-pass", "client"})},
        {"inline block removed",
         lines({"client", "<auth-user-pass>", "u", "p", "</auth-user-pass>", "<ca>", "c", "</ca>"}),
         lines({"client", "auth-user-pass", "<ca>", "c", "</ca>"})},
        {"word inside another block stays",
         lines({"client", "<ca>", "auth-user-pass", "</ca>", "auth-user-pass x"}),
         lines({"client", "auth-user-pass", "<ca>", "auth-user-pass", "</ca>"})},
        {"indented lines are copied untrimmed", lines({"  client  ", "  auth-user-pass"}),
         lines({"  client  ", "auth-user-pass"})},
    };
    for (const auto& c : cases) {
        const QString out = OpenVpnProfile::normalizeAuth(c.text);
        EXPECT_EQ(out, c.expected) << c.name;
        EXPECT_EQ(OpenVpnProfile::normalizeAuth(out), out) << c.name;
    }
    // Unchanged (byte-order mark and line ends included) when no directive or block names it.
    for (const QString& same : {QStringLiteral("\uFEFFclient\r\n# auth-user-pass\r\n"),
                                QStringLiteral("client\nremote 192.0.2.1\n")})
        EXPECT_EQ(OpenVpnProfile::normalizeAuth(same), same);
}

TEST(OpenVpnCredentials, WithInlineAuth) {
    const QString text =
        QStringLiteral("\uFEFFclient\r\nauth-user-pass\r\n<ca>\r\nauth-user-pass\r\n</ca>\r\n");
    EXPECT_EQ(OpenVpnProfile::withInlineAuth(text, QStringLiteral("u ser"), QStringLiteral("p#;\"'")),
              lines({"client", "<ca>", "auth-user-pass", "</ca>", "<auth-user-pass>", "u ser", "p#;\"'",
                     "</auth-user-pass>"}));

    const char* const unsafe[] = {"a\nb", "a\rb", "x</auth-user-pass>", "\n"};
    for (const char* bad : unsafe) {
        EXPECT_TRUE(OpenVpnProfile::credentialIsUnsafe(QString::fromUtf8(bad))) << bad;
        for (int which = 0; which < 2; ++which) {
            const QString user = which == 0 ? QString::fromUtf8(bad) : QStringLiteral("u");
            const QString pass = which == 1 ? QString::fromUtf8(bad) : QStringLiteral("p");
            try {
                OpenVpnProfile::withInlineAuth(text, user, pass);
                ADD_FAILURE() << "accepted " << bad;
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "credentials must be single-line");
            }
        }
    }
}

// What the tunnel core sends: normalise, then embed. The result must read back with exactly the new
// credentials, whatever credentials the profile carried before.
TEST(OpenVpnCredentials, NormalizeThenEmbedReadsBack) {
    for (const char* file : {"userpass_tcp.ovpn", "connections.ovpn", "inline_auth.ovpn"}) {
        const QString payload = OpenVpnProfile::withInlineAuth(
            OpenVpnProfile::normalizeAuth(ovpnFixture(file)), QStringLiteral("bob"), QStringLiteral("pa ss"));
        const auto p = OpenVpnProfile::parse(payload);
        ASSERT_TRUE(p.has_value()) << file;
        EXPECT_TRUE(p->needsAuth()) << file;
        EXPECT_EQ(p->inlineUser(), QStringLiteral("bob")) << file;
        EXPECT_EQ(p->inlinePassword(), QStringLiteral("pa ss")) << file;
        EXPECT_FALSE(payload.contains(QLatin1Char('\r'))) << file;
        EXPECT_EQ(p->validationError(), std::nullopt) << file;
        EXPECT_EQ(payload.count(QLatin1String("auth-user-pass")), 2) << file;  // the block's two tags only
    }
}

}  // namespace
