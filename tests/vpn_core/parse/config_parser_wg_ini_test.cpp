/*
 * Checks how the parser turns INI-style WireGuard text into a profile, including the extra
 * AmneziaWG parameters. Complete profiles come from fixture files, and the expected keys are read
 * from key files beside them, so a configuration and its keys must be changed together. Two parser
 * helpers, the one that recognises the format and the one that splits an endpoint, are tested on
 * their own with tables. Finer reading rules use a minimal valid profile with one part varied per
 * row, and the last tests cover line breaks and parallel use.
 */
#include "vpn_core/parse/config_parser.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace harlix {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

QString wgFixture(const std::string& name) {
    return QString::fromStdString(test::fixtureText("wireguard/" + name));
}

// Drops the line break that may end a key file, since a parsed value carries none.
QString fixtureLine(const std::string& name) { return wgFixture(name).trimmed(); }

// Throws because ASSERT macros work only in functions that return void. GoogleTest reports the
// exception as a failure of the calling test, so callers can use the profile without checking for
// an empty optional.
ProxyProfile mustParse(const QString& text) {
    std::optional<ProxyProfile> p = ConfigParser::parse(text);
    if (!p) throw std::runtime_error("no profile for " + text.toStdString());
    return *p;
}

TEST(WgIni, ReadsAWgQuickProfile) {
    const QString text = wgFixture("wg-quick.conf");
    const ProxyProfile p = mustParse(text);
    EXPECT_EQ(p.type, ProxyType::wireguard);
    EXPECT_EQ(p.tag, "Frankfurt 1");
    EXPECT_TRUE(p.hasName);
    EXPECT_EQ(p.server, "203.0.113.10");
    EXPECT_EQ(p.port, 51820);
    EXPECT_EQ(p.wgPrivateKey, fixtureLine("client.key"));
    EXPECT_EQ(p.wgPeerPublicKey, fixtureLine("server.pub"));
    EXPECT_EQ(p.wgPreSharedKey, fixtureLine("preshared.key"));
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    EXPECT_EQ(p.wgAddress, (QStringList{"10.66.66.2/32", "fd42:42:42::2/128"}));
    EXPECT_EQ(p.wgDns, (QStringList{"1.1.1.1", "2606:4700:4700::1111"}));
    EXPECT_TRUE(p.wgAllowedIps.isEmpty());  // the engine takes its own default
    EXPECT_EQ(p.wgMtu, 1420);
    EXPECT_EQ(p.wgKeepalive, 25);
    EXPECT_TRUE(p.awgParams.empty());
    EXPECT_FALSE(p.tls);
    EXPECT_EQ(p.raw, text.trimmed());
    EXPECT_FALSE(ConfigParser::isAmneziaWgUri(text));
}

TEST(WgIni, ReadsAmneziaWgParametersAndABracketedEndpoint) {
    const QString text = wgFixture("amneziawg.conf");
    const ProxyProfile p = mustParse(text);
    EXPECT_EQ(p.server, "2001:db8::10");
    EXPECT_EQ(p.port, 32100);
    EXPECT_EQ(p.tag, "2001:db8::10");
    EXPECT_FALSE(p.hasName);
    // Names and values are collected in iteration order because that order is part of the
    // expectation: jc comes first and h4 last, where alphabetical order would start with h1.
    QStringList names;
    QStringList values;
    for (const auto& [k, v] : p.awgParams) {
        names << k;
        values << v;
    }
    EXPECT_EQ(names, (QStringList{"jc", "jmin", "jmax", "s1", "s2", "h1", "h2", "h3", "h4"}));
    EXPECT_EQ(values.first(), "4");
    EXPECT_EQ(values.last(), "1346416390");
    EXPECT_TRUE(ConfigParser::isAmneziaWgUri(text));
}

// A later peer does not start a second profile: its values land in the same map, so the expected
// public key is the one from second.pub.
TEST(WgIni, SeveralPeersShareOneMap) {
    const ProxyProfile p = mustParse(wgFixture("two-peers.conf"));
    EXPECT_EQ(p.server, "198.51.100.2");
    EXPECT_EQ(p.port, 51821);
    EXPECT_EQ(p.wgPeerPublicKey, fixtureLine("second.pub"));
    EXPECT_EQ(p.wgPreSharedKey, fixtureLine("preshared.key"));
}

// Both headers must occur, in any letter case and with blanks just inside the brackets, but the
// word itself must match whole. Position does not matter, so even a comment line that mentions
// both counts. A match is no promise of a usable profile, as that row has no keys.
TEST(WgIni, RecognisesBothSectionHeadersAnywhere) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"[Interface]\nPrivateKey = a\n[Peer]\nEndpoint = b:1", true},
        {"[Peer]\nPublicKey = a\nEndpoint = b:1", false},
        {"# copy of [interface] and [peer] lines\nnothing else", true},
        {"[  INTERFACE ]\n[\tPeer\t]", true},
        {"[Interfaces]\n[Peer]", false},
        {"[Inter face]\n[Peer]", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ConfigParser::_looksLikeWgIni(q(c.text)), c.expected);
    }
}

// Port 51820 stands in when the port is missing or is not a number. Brackets are removed only as a
// closed pair: "[2001:db8::1" stays whole as a host. ":51820" stays whole too, as nothing precedes
// the colon, while "[]:1" gives an empty host with port 1.
TEST(WgIni, SplitsEndpointHostAndPort) {
    const struct {
        const char* text;
        const char* host;
        qint64 port;
    } cases[] = {
        {"203.0.113.1:4500", "203.0.113.1", 4500},
        {"wg.example.com", "wg.example.com", 51820},
        {"wg.example.com:port", "wg.example.com", 51820},
        {"[2001:db8::1]:443", "2001:db8::1", 443},
        {"[2001:db8::1]", "2001:db8::1", 51820},
        {"[2001:db8::1]443", "2001:db8::1", 51820},
        {"[2001:db8::1", "[2001:db8::1", 51820},
        {":51820", ":51820", 51820},
        {"[]:1", "", 1},
        {"", "", 51820},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [host, port] = ConfigParser::_splitHostPort(q(c.text));
        EXPECT_EQ(host, q(c.host));
        EXPECT_EQ(port, c.port);
    }
}

// A minimal usable profile with one changed part, and what the reader makes of it.
struct Variant {
    const char* name;
    const char* before;  // lines before the interface section
    const char* iface;   // extra interface lines
    const char* peer;    // extra peer lines (after the public key)
    // Takes the optional itself, so a row can also demand that there is no profile.
    std::function<void(const std::optional<ProxyProfile>&)> check;
};

// The peer lines come last, so a row can open a further section after them, and the text before
// the interface header lies outside any section. Both base keys end in '=' to keep padding under
// test.
QString variantText(const Variant& v) {
    return q(v.before) + q("\n[Interface]\nPrivateKey = cHJpdmF0ZQ==\n") + q(v.iface) +
           q("\n[Peer]\nPublicKey = cHVibGljPQ==\n") + q(v.peer) + q("\n");
}

TEST(WgIni, ReadsSettingsLeniently) {
    // Wraps a check on a profile into one on an optional. The ASSERT returns from the inner
    // lambda, so the check never runs on an empty result.
    const auto has = [](auto pred) {
        return [pred](const std::optional<ProxyProfile>& p) {
            ASSERT_TRUE(p.has_value());
            pred(*p);
        };
    };
    const auto none = [](const std::optional<ProxyProfile>& p) { EXPECT_FALSE(p.has_value()); };
    const Variant cases[] = {
        {"keys in any case", "", "ADDRESS = 10.0.0.9/32\naddress = 10.0.0.8/32", "endpoint = 192.0.2.1:1",
         has([](const ProxyProfile& p) { EXPECT_EQ(p.wgAddress, QStringList{"10.0.0.8/32"}); })},
        {"base64 padding stays", "", "",
         "Endpoint = 192.0.2.1:1\nPresharedKey = cHNrPQ==", has([](const ProxyProfile& p) {
             // The line splits at its first '=' only; later ones belong to the value.
             EXPECT_EQ(p.wgPrivateKey, "cHJpdmF0ZQ==");
             EXPECT_EQ(p.wgPreSharedKey, "cHNrPQ==");
         })},
        {"lines without a key are skipped", "", "= 5\nJc\nMTU=1380", "Endpoint = 192.0.2.1:1",
         has([](const ProxyProfile& p) {
             EXPECT_EQ(p.wgMtu, 1380);
             EXPECT_TRUE(p.awgParams.empty());
         })},
        {"no endpoint", "", "", "", none},
        {"blank endpoint", "", "", "Endpoint =   ", none},
        {"endpoint without a host", "", "", "Endpoint = []:51820", none},
        {"settings before the first section are ignored", "Endpoint = 192.0.2.9:9\nPrivateKey = x", "", "",
         none},
        {"other sections are ignored", "", "", "Endpoint = 192.0.2.1:1\n[Other]\nEndpoint = 192.0.2.2:2",
         has([](const ProxyProfile& p) { EXPECT_EQ(p.server, "192.0.2.1"); })},
        {"dns host names are dropped", "", "DNS = 10.0.0.1,fd00::1 search.example\t9.9.9.9", "Endpoint = h:1",
         has([](const ProxyProfile& p) {
             // Commas, blanks and tabs all separate entries, and search.example is dropped because
             // it is not an IP address.
             EXPECT_EQ(p.wgDns, (QStringList{"10.0.0.1", "fd00::1", "9.9.9.9"}));
         })},
        {"numbers that are no numbers", "", "MTU = big", "Endpoint = h:1\nPersistentKeepalive = off",
         has([](const ProxyProfile& p) {
             EXPECT_FALSE(p.wgMtu.has_value());
             EXPECT_FALSE(p.wgKeepalive.has_value());
             EXPECT_FALSE(p.wgPreSharedKey.has_value());
         })},
        {"reserved zeros", "", "", "Endpoint = h:1\nReserved = 0, 0, 0", has([](const ProxyProfile& p) {
             EXPECT_EQ(p.wgReserved, (QList<int>{0, 0, 0}));
         })},
        {"reserved words", "", "", "Endpoint = h:1\nReserved = a, b",
         has([](const ProxyProfile& p) { EXPECT_TRUE(p.wgReserved.isEmpty()); })},
        {"reserved number with a zero and a word", "", "", "Endpoint = h:1\nReserved = 10,x",
         has([](const ProxyProfile& p) {
             // A word next to a real number counts as 0, whereas a list of nothing but words, as
             // in the row above, gives an empty list.
             EXPECT_EQ(p.wgReserved, (QList<int>{10, 0}));
         })},
        {"amnezia keys with separators", "", "J_c = 3\nJ-Min = 10\nS1 =\nH1 = 5\nFoo = 1", "Endpoint = h:1",
         has([](const ProxyProfile& p) {
             // Keys lose '_' and '-' and become lower case, so J_c is stored as jc. S1 has no
             // value and Foo is not a known parameter, which leaves three of the five.
             ASSERT_EQ(p.awgParams.size(), 3u);
             EXPECT_EQ(p.awgParams.at(q("jc")), "3");
             EXPECT_EQ(p.awgParams.at(q("jmin")), "10");
             EXPECT_EQ(p.awgParams.at(q("h1")), "5");
         })},
        {"name comment", "; Title: Home router\n# Name = ignored later", "", "Endpoint = h:1",
         has([](const ProxyProfile& p) {
             // The first comment that supplies a name wins; the later Name line does not replace
             // it.
             EXPECT_EQ(p.tag, "Home router");
             EXPECT_TRUE(p.hasName);
         })},
        {"empty name comment is no name", "# Name =\n#remark=Office", "", "Endpoint = h:1",
         has([](const ProxyProfile& p) { EXPECT_EQ(p.tag, "Office"); })},
        {"other comments are no name", "# Named = x\n# name of the server", "", "Endpoint = h:1",
         has([](const ProxyProfile& p) {
             EXPECT_EQ(p.tag, "h");
             EXPECT_FALSE(p.hasName);
         })},
    };
    for (const Variant& v : cases) {
        SCOPED_TRACE(v.name);
        v.check(ConfigParser::parse(variantText(v)));
    }
}

// Presence is what counts for the private key: "PrivateKey =" yields a profile with an empty key,
// but leaving out the line, or the peer's public key, yields none.
TEST(WgIni, EmptyPrivateKeyStillCountsButAMissingOneDoesNot) {
    const QString withEmpty = q("[Interface]\nPrivateKey =\n[Peer]\nPublicKey = p\nEndpoint = h:1");
    ASSERT_TRUE(ConfigParser::parse(withEmpty).has_value());
    EXPECT_EQ(ConfigParser::parse(withEmpty)->wgPrivateKey, "");
    EXPECT_FALSE(ConfigParser::parse(q("[Interface]\nAddress = 1\n[Peer]\nPublicKey = p\nEndpoint = h:1")));
    EXPECT_FALSE(ConfigParser::parse(q("[Interface]\nPrivateKey = k\n[Peer]\nEndpoint = h:1")));
}

TEST(WgIni, LineBreaksOfEveryKind) {
    const QString lf = wgFixture("wg-quick.conf");
    QString crlf = lf;
    crlf.replace(q("\n"), q("\r\n"));
    // With bare carriage returns the text holds no '\n' at all, so a reader that split on that
    // alone would see one long line.
    QString cr = lf;
    cr.replace(q("\n"), q("\r"));
    for (const QString& text : {crlf, cr}) {
        const ProxyProfile p = mustParse(text);
        EXPECT_EQ(p.tag, "Frankfurt 1");
        EXPECT_EQ(p.wgKeepalive, 25);
    }
}

TEST(WgIni, ReadersRunConcurrently) {
    const QString text = wgFixture("amneziawg.conf");
    // Threads only count successes, and the comparison waits until all have been joined. Nine is
    // the number of parameters the same fixture gives in the test above, so a partly read profile
    // does not count.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (auto p = ConfigParser::parse(text); p && p->awgParams.size() == 9) ++good;
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(good.load(), 8 * 200);
}

}  // namespace
}  // namespace harlix
