#include "vpn_core/parse/uri_reading.h"

#include <gtest/gtest.h>

namespace harlix {
namespace {

struct ReadCase {
    const char* name;
    QString link;
    bool refused = {};
    QString scheme = {};
    QString userInfo = {};
    QString host = {};
    std::optional<int> port = {};
    QString path = {};
    QString fragment = {};
};

TEST(UriReading, SplitsTheGenericSyntax) {
    const ReadCase cases[] = {
        {"full", QStringLiteral("VLESS://id%40x@VPN.Example.com:8443/p/a?type=ws#DE%20one"), false, "vless",
         "id%40x", "vpn.example.com", 8443, "/p/a", "DE%20one"},
        {"ipv6", QStringLiteral("trojan://pw@[2001:DB8::1]:443?sni=a"), false, "trojan", "pw", "2001:db8::1",
         443, "", ""},
        {"ipv6_with_ipv4_tail", QStringLiteral("ss://x@[::ffff:192.0.2.1]:8388"), false, "ss", "x",
         "::ffff:192.0.2.1", 8388, "", ""},
        {"ipv6_no_port", QStringLiteral("dns://[::1]"), false, "dns", "", "::1", std::nullopt, "", ""},
        {"last_at_splits_user_info", QStringLiteral("trojan://p@ss@h:1"), false, "trojan", "p@ss", "h", 1, "",
         ""},
        {"empty_port_is_none", QStringLiteral("vless://id@h:/x"), false, "vless", "id", "h", std::nullopt,
         "/x", ""},
        {"hash_inside_query_ends_it", QStringLiteral("vless://id@h:1?a=b#c?d=e"), false, "vless", "id", "h",
         1, "", "c?d=e"},
        {"at_in_path_is_not_user_info", QStringLiteral("vless://h:1/a@b"), false, "vless", "", "h", 1, "/a@b",
         ""},
        {"no_authority", QStringLiteral("mailto:a@example.com"), false, "mailto", "", "", std::nullopt,
         "a@example.com", ""},
        {"port_not_a_number", QStringLiteral("vless://id@h:44x"), true},
        {"port_out_of_range", QStringLiteral("vless://id@h:65536"), true},
        {"port_huge", QStringLiteral("vless://id@h:4294967297"), true},
        {"two_colons", QStringLiteral("vless://id@h:1:2"), true},
        {"bad_ipv6", QStringLiteral("vless://id@[2001:db8:::1]:443"), true},
        {"ipv6_too_many_groups", QStringLiteral("vless://id@[1:2:3:4:5:6:7:8:9]:443"), true},
        {"ipv6_zone", QStringLiteral("vless://id@[fe80::1%25eth0]:443"), true},
        {"unclosed_bracket", QStringLiteral("vless://id@[::1:443"), true},
        {"junk_after_bracket", QStringLiteral("vless://id@[::1]x:443"), true},
        {"bracket_in_name", QStringLiteral("vless://id@h]x:443"), true},
        {"scheme_with_digit_first", QStringLiteral("1vless://id@h:1"), true},
        {"scheme_with_blank", QStringLiteral("vl ess://id@h:1"), true},
        {"empty_scheme", QStringLiteral("://id@h:1"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<UriReading> r = readUri(c.link);
        if (c.refused) {
            EXPECT_FALSE(r.has_value());
            continue;
        }
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->scheme, c.scheme);
        EXPECT_EQ(r->userInfo, c.userInfo);
        EXPECT_EQ(r->host, c.host);
        EXPECT_EQ(r->port, c.port);
        EXPECT_EQ(r->path, c.path);
        EXPECT_EQ(r->fragment, c.fragment);
    }
}

TEST(UriReading, DecodesQueryParameters) {
    const std::optional<UriReading> r = readUri(
        QStringLiteral("vless://id@h:1?path=%2Fws%3Fed%3D2048&host=a+b&flag&=skipped&&Key=1&key=2&pct=100%&"
                       "name=%D0%9C&bad=%FF&key=3#x"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->param(u"path"), QStringLiteral("/ws?ed=2048"));
    EXPECT_EQ(r->param(u"host"), QStringLiteral("a b"));
    EXPECT_EQ(r->param(u"flag"), QString());
    EXPECT_FALSE(r->hasParam(u""));
    EXPECT_EQ(r->param(u"Key"), QStringLiteral("1"));  // keys are case-sensitive
    EXPECT_EQ(r->param(u"key"), QStringLiteral("3"));  // the last value wins
    EXPECT_EQ(r->param(u"pct"), QStringLiteral("100%"));
    EXPECT_EQ(r->param(u"name"), QStringLiteral("М"));
    EXPECT_EQ(r->param(u"bad"), QString(QChar(0xFFFD)));
    EXPECT_FALSE(r->param(u"missing").has_value());
    const TextMap map = r->paramMap();
    EXPECT_EQ(map.value(QStringLiteral("key")), QStringLiteral("3"));
    int keyPairs = 0;
    for (const auto& p : r->params) keyPairs += p.first == QStringLiteral("key");
    EXPECT_EQ(keyPairs, 2);
}

TEST(PercentDecoding, StrictRefusesWhatLenientKeeps) {
    const struct {
        QString input;
        std::optional<QString> strict;
        QString lenient;
    } cases[] = {
        {QStringLiteral("a%20b+c"), QStringLiteral("a b+c"), QStringLiteral("a b+c")},
        {QStringLiteral("100%"), std::nullopt, QStringLiteral("100%")},
        {QStringLiteral("%4"), std::nullopt, QStringLiteral("%4")},
        {QStringLiteral("%E0%A4"), std::nullopt, QString(2, QChar(0xFFFD))},
        {QStringLiteral("%F0%9F%98%80"), QStringLiteral("😀"), QStringLiteral("😀")},
        {QStringLiteral("é%41"), QStringLiteral("éA"), QStringLiteral("éA")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentDecodeStrict(c.input), c.strict) << toStd(c.input);
        EXPECT_EQ(percentDecodeLenient(c.input), c.lenient) << toStd(c.input);
    }
    EXPECT_EQ(percentDecodeLenient(u"a+b", true), QStringLiteral("a b"));
}

}  // namespace
}  // namespace harlix
