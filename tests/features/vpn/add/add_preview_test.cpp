#include "features/vpn/add/add_preview.h"

#include "features/configs/configs_bench.h"
#include "features/configs/display_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace harlix {
namespace {

using test::vlessLink;

const Strings en{QLocale(QLocale::English)};

Subscription sub(const char* id, const char* name, const char* url) {
    Subscription s;
    s.id = QString::fromLatin1(id);
    s.name = QString::fromUtf8(name);
    s.url = QString::fromLatin1(url);
    return s;
}

struct PreviewCase {
    const char* name;
    QString text;
    QStringList imported;
    std::vector<Subscription> subs;
    AddKind kind;
    QString headline;
    QString detail;
    std::optional<QString> duplicateOf;
};

TEST(AddPreview, SaysWhatATextBecomesAndWhetherItIsThereAlready) {
    const QString named = vlessLink("edge.example.net", "Berlin");
    const QString sameAsHost = vlessLink("edge.example.net", "edge.example.net");
    const QString a = vlessLink("198.51.100.1", "A");
    const QString b = vlessLink("198.51.100.2", "B");
    const QString trojan = QStringLiteral("trojan://secret@198.51.100.3:443?security=tls#C");
    const QString three = a + QLatin1Char('\n') + b + QLatin1Char('\n') + trojan;
    const std::vector<PreviewCase> cases = {
        {"one link: its protocol, then its name and its host",
         named,
         {},
         {},
         AddKind::configs,
         QStringLiteral("VLESS"),
         QStringLiteral("Berlin \u00b7 edge.example.net"),
         std::nullopt},
        {"a name equal to the host shows the host once",
         sameAsHost,
         {},
         {},
         AddKind::configs,
         QStringLiteral("VLESS"),
         QStringLiteral("edge.example.net"),
         std::nullopt},
        {"three links of which one is new: no duplicate, distinct protocols",
         three,
         {a, b},
         {},
         AddKind::configs,
         QStringLiteral("3 configs"),
         QStringLiteral("VLESS, Trojan"),
         std::nullopt},
        {"three links all imported: a duplicate of configs",
         three,
         {a, b, trojan},
         {},
         AddKind::configs,
         QStringLiteral("3 configs"),
         QStringLiteral("VLESS, Trojan"),
         QString()},
        {"a stored subscription with a trailing slash and other letter case",
         QStringLiteral("https://Panel.Example/sub/abc"),
         {},
         {sub("old", "Old one", "https://panel.example/sub/abc"),
          sub("mine", "Work", "https://PANEL.example/sub/abc//")},
         AddKind::subLink,
         QStringLiteral("Subscription"),
         QStringLiteral("Work \u00b7 panel.example"),
         QStringLiteral("mine")},
        {"a new subscription: the name from its host",
         QStringLiteral("https://panel.example/sub/abc"),
         {},
         {sub("x", "X", "https://other.example/sub")},
         AddKind::subLink,
         QStringLiteral("Subscription"),
         subNameFromHost(QStringLiteral("https://panel.example/sub/abc")) +
             QStringLiteral(" \u00b7 panel.example"),
         std::nullopt},
        {"a resolver address: its host",
         QStringLiteral("1.1.1.1"),
         {},
         {},
         AddKind::dns,
         QStringLiteral("DNS"),
         QStringLiteral("1.1.1.1"),
         std::nullopt},
        {"nothing recognised",
         QStringLiteral("hello there"),
         {},
         {},
         AddKind::none,
         QStringLiteral("Not recognised yet"),
         QString(),
         std::nullopt},
    };
    for (const PreviewCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AddVerdict v = classifyAddInput(c.text);
        const QSet<QString> links(c.imported.begin(), c.imported.end());
        const AddPreview p = previewFor(v, links, c.subs, en);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.headline.toStdString(), c.headline.toStdString());
        EXPECT_EQ(p.detailText.toStdString(), c.detail.toStdString());
        EXPECT_EQ(p.duplicateOf, c.duplicateOf);
    }
}

TEST(AddPreview, NoSecretOfALinkReachesTheLine) {
    const QString link =
        QStringLiteral("https://user:hunter2@panel.example/sub/abc?token=tok-998877&key=k-112233#Mine");
    const QString vless = QStringLiteral(
        "vless://3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f@edge.example.net:443?pbk=pub-445566&sid=short-778899"
        "&security=reality&type=tcp#Berlin");
    for (const QString& text : {link, vless}) {
        const AddPreview p = previewFor(classifyAddInput(text), {}, {}, en);
        const QString line = p.headline + QLatin1Char(' ') + p.detailText;
        for (const char* secret :
             {"hunter2", "user", "tok-998877", "k-112233", "3f1c2d4e", "pub-445566", "short-778899"})
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << secret << " in " << line.toStdString();
    }
}

TEST(AddPreview, ProtocolNamesAsPeopleWriteThem) {
    const std::vector<std::pair<const char*, const char*>> names = {{"vmess", "VMess"},
                                                                    {"shadowsocks", "Shadowsocks"},
                                                                    {"hysteria2", "Hysteria2"},
                                                                    {"anytls", "AnyTLS"},
                                                                    {"openvpn", "OpenVPN"},
                                                                    {"raw", "JSON"},
                                                                    {"somethingnew", "somethingnew"}};
    for (const auto& [type, shown] : names)
        EXPECT_EQ(protoDisplayName(QString::fromLatin1(type)).toStdString(), shown) << type;
}

TEST(AddPreview, TheLinkSetFollowsEachPublishedState) {
    ImportedLinkSet set;
    auto first = std::make_shared<const ImportedState>(
        ImportedState{{CustomConfig{QStringLiteral("1"), {}, QStringLiteral("a://1"), {}, {}}}, {}});
    EXPECT_TRUE(set.of(first).contains(QStringLiteral("a://1")));
    auto second = std::make_shared<const ImportedState>(
        ImportedState{{CustomConfig{QStringLiteral("2"), {}, QStringLiteral("a://2"), {}, {}}}, {}});
    const QSet<QString>& now = set.of(second);
    EXPECT_FALSE(now.contains(QStringLiteral("a://1")));
    EXPECT_TRUE(now.contains(QStringLiteral("a://2")));
    EXPECT_TRUE(set.of(nullptr).isEmpty());
}

}  // namespace
}  // namespace harlix
