#include "features/configs/add_input.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace harlix {

void PrintTo(AddKind kind, std::ostream* out) { *out << addKindName(kind).toStdString(); }

namespace {

const QString kVless = QStringLiteral(
    "vless://11111111-2222-3333-4444-555555555555@de.example.com:443?security=tls&sni=de.example.com#DE%201");
const QString kTrojan = QStringLiteral("trojan://secret@fr.example.com:443#FR");

struct KindCase {
    std::string name;
    QString input;
    AddKind kind;
};

TEST(ClassifyAddInput, DecidesInOrderSubscriptionConfigsMessageDnsNothing) {
    const KindCase cases[] = {
        {"empty", QString(), AddKind::none},
        {"blank", QStringLiteral(" \n\t "), AddKind::none},
        {"subscription URL", QStringLiteral(" https://panel.example/sub/abc "), AddKind::subLink},
        {"URL with a space is no subscription", QStringLiteral("https://panel.example/a b"), AddKind::none},
        {"HTTP proxy link is a configuration", QStringLiteral("http://user:pass@proxy.example:8080"),
         AddKind::configs},
        {"one share link", kVless, AddKind::configs},
        {"two share links", kVless + u'\n' + kTrojan, AddKind::configs},
        {"a message with one URL line", QStringLiteral("Your link:\nhttps://panel.example/s/1\nThanks"),
         AddKind::subLink},
        {"a message with two URL lines", QStringLiteral("a\nhttps://p.example/1\nhttps://p.example/2"),
         AddKind::none},
        {"DoH URL is a subscription, never DNS", QStringLiteral("https://dns.example/dns-query"),
         AddKind::subLink},
        {"bare resolver", QStringLiteral("9.9.9.9"), AddKind::dns},
        {"tls resolver", QStringLiteral("tls://1.1.1.1"), AddKind::dns},
        {"a dns link parses as a DNS-only configuration first",
         QStringLiteral("dns://8.8.8.8?type=tcp#Google"), AddKind::configs},
        {"another scheme is refused by the DNS test", QStringLiteral("ftp://1.1.1.1"), AddKind::none},
        {"app link around a subscription",
         QStringLiteral("harlix://import?url=https%3A%2F%2Fp.example%2Fs&name=Mine"), AddKind::subLink},
        {"app link without url", QStringLiteral("harlix://import?name=x"), AddKind::none},
        {"app link with undecodable escapes",
         QStringLiteral("harlix://import?url=https%3A%2F%2Fp.example%2F%FF"), AddKind::none},
        {"app link of another host", QStringLiteral("harlix://open?url=https://p.example/s"), AddKind::none},
        {"words", QStringLiteral("hello there"), AddKind::none},
    };
    for (const KindCase& c : cases) EXPECT_EQ(classifyAddInput(c.input).kind, c.kind) << c.name;
}

TEST(ClassifyAddInput, SubscriptionNamesComeFromTheLinkFirstThenTheAppLinkThenTheHost) {
    const AddVerdict own = classifyAddInput(
        QStringLiteral("harlix://install-config?name=Outer&url=https%3A%2F%2Fsub.fast-vpn.com%2Fs%23Inner"));
    EXPECT_EQ(own.kind, AddKind::subLink);
    EXPECT_EQ(own.url, QStringLiteral("https://sub.fast-vpn.com/s#Inner"));
    EXPECT_EQ(own.linkName, QStringLiteral("Inner"));
    EXPECT_EQ(own.hostName, QStringLiteral("Fast Vpn"));
    EXPECT_EQ(own.derivedName(), QStringLiteral("Inner"));

    const AddVerdict outer =
        classifyAddInput(QStringLiteral("HARLIX://"
                                        "Import?name=%20My%0A%20Panel%20&url=%20https%3A%2F%2Fsub.fast-vpn."
                                        "com%2Fs%20&url=https%3A%2F%2Fwww.last.net%2Fx"));
    EXPECT_EQ(outer.url, QStringLiteral("https://www.last.net/x")) << "the last url counts";
    EXPECT_EQ(outer.linkName, QStringLiteral("My Panel")) << "the app link's name, tidied";
    EXPECT_EQ(outer.hostName, QStringLiteral("Last"));

    const AddVerdict hostOnly = classifyAddInput(QStringLiteral("https://www.fast-vpn.com/s?token=1"));
    EXPECT_EQ(hostOnly.linkName, QString());
    EXPECT_EQ(hostOnly.derivedName(), QStringLiteral("Fast Vpn"));

    const AddVerdict message = classifyAddInput(
        QStringLiteral("harlix://import?name=Ignored&url=Link%3A%0Ahttps%3A%2F%2Fp.example%2Fs"));
    EXPECT_EQ(message.kind, AddKind::subLink);
    EXPECT_EQ(message.url, QStringLiteral("https://p.example/s"));
    EXPECT_EQ(message.linkName, QString()) << "the app link's name is not used for a message";
}

TEST(ClassifyAddInput, ConfigurationsCarryTheirNamesServersProtocolsAndLinks) {
    const AddVerdict v = classifyAddInput(kVless + QStringLiteral("\n\n") + kTrojan);
    EXPECT_EQ(v.kind, AddKind::configs);
    EXPECT_EQ(v.count, 2);
    EXPECT_EQ(v.names, (QStringList{QStringLiteral("DE 1"), QStringLiteral("FR")}));
    EXPECT_EQ(v.firstServer, QStringLiteral("de.example.com"));
    EXPECT_EQ(v.protocols, (QStringList{QStringLiteral("vless"), QStringLiteral("trojan")}));
    EXPECT_EQ(v.links, (QStringList{kVless, kTrojan}));
    EXPECT_TRUE(v.url.isEmpty());
    EXPECT_TRUE(v.dnsUri.isEmpty());

    const AddVerdict wg =
        classifyAddInput(QString::fromStdString(test::fixtureText("wireguard/wg-quick.conf")));
    EXPECT_EQ(wg.kind, AddKind::configs);
    EXPECT_EQ(wg.count, 1);
    EXPECT_EQ(wg.protocols, QStringList{QStringLiteral("wireguard")});
    EXPECT_EQ(wg.firstServer, QStringLiteral("203.0.113.10"));

    const AddVerdict ovpn =
        classifyAddInput(QString::fromStdString(test::fixtureText("openvpn/userpass_tcp.ovpn")));
    EXPECT_EQ(ovpn.kind, AddKind::configs);
    EXPECT_EQ(ovpn.protocols, QStringList{QStringLiteral("openvpn")});
    ASSERT_EQ(ovpn.links.size(), 1);
    EXPECT_TRUE(ovpn.links[0].startsWith(QStringLiteral("ovpn://"))) << "the built share link, not the text";
}

TEST(ClassifyAddInput, DnsVerdictsGiveTheCanonicalLinkAndNothingIsTheOneEmptyVerdict) {
    const AddVerdict v = classifyAddInput(QStringLiteral(" 9.9.9.9 "));
    EXPECT_EQ(v.kind, AddKind::dns);
    EXPECT_TRUE(v.dnsUri.startsWith(QStringLiteral("dns://"))) << v.dnsUri.toStdString();
    EXPECT_TRUE(v.dnsUri.contains(QStringLiteral("9.9.9.9")));
    EXPECT_EQ(v.count, 0);

    const AddVerdict none = classifyAddInput(QStringLiteral("nothing here"));
    const AddVerdict& shared = AddVerdict::nothing();
    EXPECT_EQ(none.kind, shared.kind);
    EXPECT_EQ(none.count, 0);
    EXPECT_TRUE(none.names.isEmpty() && none.links.isEmpty() && none.protocols.isEmpty());
    EXPECT_TRUE(none.url.isEmpty() && none.dnsUri.isEmpty() && none.linkName.isEmpty() &&
                none.hostName.isEmpty());
}

struct UnwrapCase {
    std::string name;
    QString input;
    QString appName;
    QString payload;
};

TEST(UnwrapAppLink, TakesNameAndUrlOnlyFromOurImportLinks) {
    const UnwrapCase cases[] = {
        {"import", QStringLiteral("harlix://import?url=%20abc%20&name=N"), QStringLiteral("N"),
         QStringLiteral("abc")},
        {"install-config without a name", QStringLiteral(" harlix://install-config?url=x "), QString(),
         QStringLiteral("x")},
        {"blank url is no app link", QStringLiteral("harlix://import?url=%20"), QString(),
         QStringLiteral("harlix://import?url=%20")},
        {"other text is trimmed", QStringLiteral("  vless://a  "), QString(), QStringLiteral("vless://a")},
    };
    for (const UnwrapCase& c : cases) {
        const auto [appName, payload] = unwrapAppLink(c.input);
        EXPECT_EQ(appName, c.appName) << c.name;
        EXPECT_EQ(payload, c.payload) << c.name;
    }
}

}  // namespace
}  // namespace harlix
