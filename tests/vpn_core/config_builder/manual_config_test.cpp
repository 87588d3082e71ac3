#include "vpn_core/config_builder/manual_config.h"

#include "record_fields.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace harlix::config_builder {
namespace {

using testing::Fields;

TEST(ManualConfig, FreshRecordHoldsTheDocumentedDefaults) {
    const ManualConfig c;
    const Fields defaults = {
        {"kind", "vless"},           {"port", "443"},          {"encryption", "none"},
        {"ssMethod", "aes-128-gcm"}, {"transport", "tcp"},     {"wsPath", "/"},
        {"xhttpMode", "auto"},       {"security", "tls"},      {"fingerprint", "chrome"},
        {"vmessVer", "2"},           {"vmessAid", "0"},        {"vmessScy", "auto"},
        {"vmessHeaderType", "none"}, {"socksVersion", "5"},    {"wgFormat", "uri"},
        {"allowInsecure", "false"},  {"userInfoB64", "false"}, {"hopInAuthority", "false"},
    };
    for (const auto& [name, read] : testing::recordFields()) {
        std::string expected;
        for (const auto& [field, value] : defaults)
            if (field == name) expected = value;
        EXPECT_EQ(read(c), expected) << "field " << name;
    }
}

TEST(ManualConfig, DesignatedFieldsOverrideOnlyThemselves) {
    const ManualConfig c(
        {.kind = ProtoKind::ssh, .port = QStringLiteral("22"), .username = QStringLiteral("root")});
    EXPECT_EQ(testing::differingFields(c, ManualConfig()),
              (std::vector<std::string>{"kind", "port", "username"}));
}

TEST(ManualConfig, EnumerationsPrintTheirDebugTextAndReadBackByName) {
    EXPECT_EQ(debugText(ProtoKind::hysteria2), u"ProtoKind.hysteria2");
    EXPECT_EQ(debugText(TransportKind::httpUpgrade), u"TransportKind.httpUpgrade");
    EXPECT_EQ(debugText(SecurityKind::reality), u"SecurityKind.reality");
    EXPECT_EQ(debugText(WgFormat::ini), u"WgFormat.ini");
    EXPECT_EQ(linkName(TransportKind::httpUpgrade), u"httpupgrade");
    for (const ProtoKind kind : kAllProtoKinds)
        EXPECT_EQ(protoKindNamed(nameOf(kind)), kind) << testing::text(kind);
    EXPECT_EQ(protoKindNamed(QStringLiteral("ss")), std::nullopt);
    EXPECT_EQ(transportKindNamed(QStringLiteral("httpupgrade")), std::nullopt);
}

TEST(ManualConfig, KindOrderIsThePillOrder) {
    QStringList names;
    for (const ProtoKind kind : kAllProtoKinds) names.append(nameOf(kind));
    EXPECT_EQ(names.join(u','),
              u"vless,vmess,trojan,shadowsocks,hysteria2,tuic,anytls,socks,http,ssh,hysteria,"
              u"wireguard,dns,openvpn");
}

TEST(ManualConfig, SecurityChoiceAndTlsFieldsByKind) {
    QStringList choice;
    QStringList tls;
    for (const ProtoKind kind : kAllProtoKinds) {
        if (hasSecurityChoice(kind)) choice.append(nameOf(kind));
        if (hasTlsFields(kind)) tls.append(nameOf(kind));
    }
    EXPECT_EQ(choice.join(u','), u"vless,vmess,trojan,http");
    EXPECT_EQ(tls.join(u','), u"vless,vmess,trojan,hysteria2,tuic,anytls,http,hysteria");
}

TEST(ManualConfig, SecurityValueKeepsAMatchingSpelling) {
    struct Case {
        const char* name;
        const char* literal;
        SecurityKind security;
        const char* expected;
    };
    const Case cases[] = {
        {"xtls_spelling_of_tls", "xtls", SecurityKind::tls, "xtls"},
        {"xtls_after_a_switch_to_reality", "xtls", SecurityKind::reality, "reality"},
        {"capitalised_reality", "Reality", SecurityKind::reality, "Reality"},
        {"no_literal", "", SecurityKind::none, "none"},
        {"literal_of_another_kind", "tls", SecurityKind::none, "none"},
        {"unknown_literal_reads_as_none", "whatever", SecurityKind::none, "whatever"},
    };
    for (const Case& c : cases) {
        ManualConfig m;
        m.securityLiteral = QString::fromLatin1(c.literal);
        m.security = c.security;
        EXPECT_EQ(m._securityValue(), QString::fromLatin1(c.expected)) << c.name;
    }
}

TEST(ManualConfig, ListsDropBlanksAndEmptyItems) {
    EXPECT_EQ(ManualConfig::_list(QStringLiteral(" h2 , ,http/1.1,")), (QStringList{"h2", "http/1.1"}));
    EXPECT_EQ(ManualConfig::_csv(QStringLiteral(" 10.0.0.2/32 ,, fd00::2/128 ")), u"10.0.0.2/32,fd00::2/128");
    EXPECT_TRUE(ManualConfig::_list(QStringLiteral(" , ")).isEmpty());
}

TEST(ManualConfig, AwgParamsAreReadUnderCanonicalNames) {
    ManualConfig c;
    c.wgFormat = WgFormat::ini;
    c.wgIniExtra = TextMap{{"Jc", "4"}, {"J_MIN", "40"}, {"ListenPort", "51000"}, {"jmax", "70"}};
    c.extra = TextMap{{"h1", "1"}};
    EXPECT_EQ(testing::text(c.awgParams()), "jc=4;jmin=40;jmax=70");
    c.wgFormat = WgFormat::uri;
    EXPECT_EQ(testing::text(c.awgParams()), "h1=1");
}

TEST(ManualConfig, SetAwgParamKeepsTheFirstSpellingInPlace) {
    struct Case {
        const char* name;
        WgFormat format;
        TextMap before;
        const char* param;
        const char* value;
        const char* after;
    };
    const Case cases[] = {
        {"first_spelling_wins_and_others_go",
         WgFormat::ini,
         {{"Jc", "4"}, {"Jmin", "40"}, {"MTU_hint", "x"}, {"jmin", "41"}},
         "jmin",
         "50",
         "Jc=4;Jmin=50;MTU_hint=x"},
        {"blank_value_removes_every_spelling",
         WgFormat::ini,
         {{"S1", "5"}, {"s_1", "6"}, {"Jc", "4"}},
         "s1",
         "  ",
         "Jc=4"},
        {"empty_value_removes_it_too", WgFormat::uri, {{"s1", "5"}}, "S1", "", ""},
        {"new_key_in_conf_spelling", WgFormat::ini, {}, "h1", "7", "H1=7"},
        {"new_key_in_link_spelling", WgFormat::uri, {}, "H1", "7", "h1=7"},
        {"value_is_trimmed", WgFormat::uri, {{"jc", "1"}}, "J-C", " 9 ", "jc=9"},
    };
    for (const Case& c : cases) {
        ManualConfig m;
        m.wgFormat = c.format;
        (c.format == WgFormat::ini ? m.wgIniExtra : m.extra) = c.before;
        m.setAwgParam(QString::fromLatin1(c.param), QString::fromLatin1(c.value));
        EXPECT_EQ(testing::text(c.format == WgFormat::ini ? m.wgIniExtra : m.extra), c.after) << c.name;
        EXPECT_TRUE((c.format == WgFormat::ini ? m.extra : m.wgIniExtra).empty()) << c.name;
    }
}

TEST(ManualConfig, SwitchingFormatMovesAwgParamsIntoTheOtherSpelling) {
    ManualConfig c;
    c.wgFormat = WgFormat::ini;
    c.wgIniExtra = TextMap{{"Jc", "4"}, {"H1", "12"}, {"ListenPort", "51000"}};
    const TextMap params = c.awgParams();
    for (const auto& [name, value] : params) c.setAwgParam(name, QString());
    c.wgFormat = WgFormat::uri;
    for (const auto& [name, value] : params) c.setAwgParam(name, value);
    EXPECT_EQ(testing::text(c.wgIniExtra), "ListenPort=51000");
    EXPECT_EQ(testing::text(c.extra), "jc=4;h1=12");
}

TEST(ManualConfig, OpenVpnProfileFollowsTheText) {
    ManualConfig c;
    c.ovpnText = QStringLiteral("   \n ");
    EXPECT_FALSE(c.openVpnProfile().has_value());
    c.ovpnText = QString::fromStdString(test::fixtureText("openvpn/cert_udp.ovpn"));
    ASSERT_TRUE(c.openVpnProfile().has_value());
    EXPECT_EQ(c.openVpnProfile()->host(), u"vpn.example.com");
    c.ovpnText.replace(QStringLiteral("remote vpn.example.com 1194"),
                       QStringLiteral("remote 198.51.100.7 443"));
    ASSERT_TRUE(c.openVpnProfile().has_value());
    EXPECT_EQ(c.openVpnProfile()->host(), u"198.51.100.7");
    EXPECT_EQ(c.openVpnProfile()->port(), 443);
}

TEST(ManualConfig, CopiesOwnTheirMaps) {
    ManualConfig a;
    a.extra = TextMap{{"k", "v"}};
    ManualConfig b = a;
    b.extra[QStringLiteral("k")] = QStringLiteral("changed");
    EXPECT_EQ(testing::text(a.extra), "k=v");
}

}  // namespace
}  // namespace harlix::config_builder
