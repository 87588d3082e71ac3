// The rules a server row draws with: protocol labels, masked hosts, latency colours and the
// latency slot, over real links and the reader fixtures.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <optional>
#include <string>

#include "design/tolmar_tokens.h"
#include "features/vpn/blocks/config_type_label.h"
#include "features/vpn/blocks/masked_host.h"
#include "features/vpn/blocks/ping_color.h"
#include "features/vpn/blocks/row_badges.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

// Checks the pure functions behind a server row, mostly as tables of input text and expected
// result. Config text goes in as share links, JSON or profile files, and comes out as a protocol
// label and a masked host; latency and label are then mapped to colours. The last test runs
// `RowBadges::of`, which brings label, host, glyph, latency slot and tooltip together. The colours
// depend on global look settings, so the colour tests set those through a scope object before
// asking for a colour.
QString fixture(const char* name) { return QString::fromStdString(test::fixtureText(name)); }

// Encodes the JSON as padded base64 behind the scheme and adds a name as the fragment. A case that
// needs the padding left out has to build its link by hand.
QString vmessLink(const char* json) {
    return QStringLiteral("vmess://") + QString::fromLatin1(QByteArray(json).toBase64()) +
           QStringLiteral("#Tokyo");
}

// The look a test sets, put back to the default afterwards.
class LookScope {
public:
    // Writes the three global settings that the colour functions read, so a colour must be asked
    // for while the scope is alive.
    LookScope(Brightness b, AppAccent a, DarkPalette p) {
        TolmarTokens::active = b;
        TolmarTokens::activeAccent = a;
        TolmarTokens::darkPalette = p;
    }
    // Restores fixed defaults, not the values found on entry. Scopes therefore have to follow one
    // another: an inner scope would reset the look of an outer one when it ends.
    ~LookScope() {
        TolmarTokens::active = Brightness::dark;
        TolmarTokens::activeAccent = AppAccent::violet;
        TolmarTokens::darkPalette = DarkPalette::classic;
    }
};

// Each row gives a config text and the short label expected for it. Different schemes may share a
// label, as `hysteria2` and `hy2` both give HY2, and text that is not recognised gives "?".
TEST(ConfigTypeLabel, EveryKindOfText) {
    struct Case {
        const char* name;
        QString text;
        const char* label;
    };
    // Some schemes need more than their name to be labelled. A `wg` link becomes AWG once it
    // carries `jc`, and a `hysteria` link is HY with `upmbps` but HY2 in the `pw@host` form. The
    // JSON rows also fix how literal the match is: `"type":"vless"` gives VLESS, while a blank
    // after the colon gives only JSON.
    const Case cases[] = {
        {"openvpn share link, blanks before", QStringLiteral("  OVPN://abc"), "OVPN"},
        {"openvpn long scheme", QStringLiteral("openvpn://eyJhIjoxfQ"), "OVPN"},
        {"vless in capitals after blanks", QStringLiteral("  VLESS://id@example.com:443?security=tls#A"),
         "VLESS"},
        {"vmess", vmessLink(R"({"add":"1.2.3.4","port":"443"})"), "VMESS"},
        {"trojan", QStringLiteral("trojan://pw@example.com:443#T"), "TROJAN"},
        {"shadowsocks", QStringLiteral("ss://YWVzLTI1Ni1nY206cGFzcw@10.0.0.1:8388#S"), "SS"},
        {"shadowsocksr", QStringLiteral("ssr://MTI3LjAuMC4xOjEyMzQ6YXV0aF9hZXMxMjhfbWQ1"), "SSR"},
        {"anytls", QStringLiteral("anytls://pw@example.com:443"), "ANYTLS"},
        {"hysteria2", QStringLiteral("hysteria2://pw@example.com:443"), "HY2"},
        {"hy2 short scheme", QStringLiteral("hy2://pw@example.com:443"), "HY2"},
        {"hysteria 1 with its upmbps",
         QStringLiteral("hysteria://example.com:443?protocol=udp&upmbps=10&downmbps=50"), "HY"},
        {"hysteria scheme in the second form", QStringLiteral("hysteria://pw@example.com:443"), "HY2"},
        {"tuic", QStringLiteral("tuic://uuid:pw@example.com:443"), "TUIC"},
        {"socks5", QStringLiteral("socks5://u:p@10.0.0.2:1080"), "SOCKS"},
        {"socks4a", QStringLiteral("socks4a://10.0.0.2:1080"), "SOCKS"},
        {"https proxy", QStringLiteral("https://u:p@proxy.example:8443"), "HTTP"},
        {"ssh", QStringLiteral("ssh://root@example.com:22"), "SSH"},
        {"dns", QStringLiteral("dns://1.1.1.1"), "DNS"},
        {"dnstt", QStringLiteral("dnst://t.example.com?pubkey=abc"), "DNSTT"},
        {"wg link with jc", QStringLiteral("wg://key@example.com:51820?publickey=p&jc=4&jmin=40&jmax=70"),
         "AWG"},
        {"wg link", QStringLiteral("wg://key@example.com:51820?publickey=p"), "WG"},
        {"amneziawg link", QStringLiteral("awg://key@example.com:51820?publickey=p"), "AWG"},
        {"wireguard link", QStringLiteral("wireguard://key@example.com:51820?publickey=p"), "WG"},
        {"wg-quick profile", fixture("wireguard/wg-quick.conf"), "WG"},
        {"amneziawg profile", fixture("wireguard/amneziawg.conf"), "AWG"},
        {"compact json vless", QStringLiteral(R"({"outbounds":[{"type":"vless","server":"a.b"}]})"), "VLESS"},
        {"json with a blank after the colon", QStringLiteral(R"({"outbounds":[{"type": "vless"}]})"), "JSON"},
        {"xray protocol key", QStringLiteral(R"({"protocol":"trojan"})"), "TROJAN"},
        {"hysteria2 before hysteria", QStringLiteral(R"({"type":"hysteria2"})"), "HY2"},
        {"json wireguard", QStringLiteral(R"({"type":"wireguard"})"), "WG"},
        {"json list", QStringLiteral(R"([{"type":"ssh"}])"), "SSH"},
        {"openvpn profile text", fixture("openvpn/userpass_tcp.ovpn"), "?"},
        {"plain words", QStringLiteral("hello there"), "?"},
        // The scheme is read in lower case the way the whole text lower-cases.
        {"a Kelvin sign lower-cases into the scheme", QStringLiteral(u"SOC\u212AS5://10.0.0.2:1080"),
         "SOCKS"},
        {"a letter outside ASCII in the scheme", QStringLiteral(u"vl\u00E9ss://id@example.com:443"), "?"},
        {"a letter outside ASCII after the scheme", QStringLiteral(u"trojan://p\u00E4ss@example.com:443"),
         "TROJAN"},
        {"wireguard in mixed case", QStringLiteral("WireGuard://key@example.com:51820"), "WG"},
        {"profile sections in capitals", QStringLiteral("[INTERFACE]\nPrivateKey = k\n[PEER]\nPublicKey = p"),
         "WG"},
        {"json in capitals", QStringLiteral(R"(  {"TYPE":"VLESS"})"), "VLESS"},
        {"shorter than any scheme", QStringLiteral("ss:/"), "?"},
        {"blanks only", QStringLiteral("   "), "?"},
    };
    // The row's name is printed on failure, and the loop goes on, so one run reports every row
    // that differs.
    for (const Case& c : cases) EXPECT_EQ(configTypeLabel(c.text), QString::fromLatin1(c.label)) << c.name;
}

TEST(MaskedHost, EdgeCasesAndRealLinks) {
    struct Case {
        const char* name;
        QString text;
        const char* host;
    };
    // Short names are left readable. A single label of four characters stays whole, while `abcde`
    // becomes `a***e`. With two labels only the first is masked, and only when it is longer than
    // two characters: `ab.xy` stays, `abc.xy` becomes `a***c.xy`. Input without a usable host,
    // such as a JSON list or broken JSON, gives an empty text and not an error.
    const Case cases[] = {
        {"dns shows its host unmasked", QStringLiteral("dns://8.8.8.8"), "8.8.8.8"},
        {"ipv4", QStringLiteral("vless://id@1.2.3.4:443#A"), "1.***.***.4"},
        {"ipv4 three digits", QStringLiteral("trojan://pw@203.0.113.45:443"), "203.***.***.45"},
        {"ipv6 in a link", QStringLiteral("vless://id@[2001:db8::1]:443"), "2001:****:1"},
        {"loopback ipv6 keeps its form", QStringLiteral("vless://id@[::1]:443"), "::1"},
        {"short single label", QStringLiteral("socks5://abcd:1080"), "abcd"},
        {"long single label", QStringLiteral("socks5://abcde:1080"), "a***e"},
        {"localhost", QStringLiteral("ssh://u@localhost:22"), "l***t"},
        {"two labels, short first", QStringLiteral("trojan://pw@ab.xy:443"), "ab.xy"},
        {"two labels", QStringLiteral("trojan://pw@abc.xy:443"), "a***c.xy"},
        {"three labels", QStringLiteral("trojan://pw@x.y.z:443"), "x.****.z"},
        {"many labels", QStringLiteral("hy2://pw@a.b.abcdef.xy:443"), "a.****.xy"},
        {"vmess add", vmessLink(R"({"v":"2","add":"edge.example.com","port":"443"})"), "edge.****.com"},
        {"vmess without padding",
         QStringLiteral("vmess://") +
             QString::fromLatin1(QByteArray(R"({"add":"9.8.7.6"})").toBase64(QByteArray::OmitTrailingEquals)),
         "9.***.***.6"},
        {"vmess payload not base64", QStringLiteral("vmess://!!!not-base64!!!"), ""},
        {"vmess payload a json list", vmessLink(R"([{"add":"1.2.3.4"}])"), ""},
        {"json server", QStringLiteral(R"({"type":"vless","server":"203.0.113.9"})"), "203.***.***.9"},
        {"json outbounds, first with a server",
         QStringLiteral(R"({"outbounds":[{"type":"direct"},{"type":"vless","server":"proxy.example.org"}]})"),
         "proxy.****.org"},
        {"xray vnext", QStringLiteral(R"({"settings":{"vnext":[{"address":"10.1.2.3","port":443}]}})"),
         "10.***.***.3"},
        {"xray servers", QStringLiteral(R"({"settings":{"servers":[{"address":"abcdef.xy"}]}})"), "a***f.xy"},
        {"json list gives nothing", QStringLiteral(R"([{"server":"1.2.3.4"}])"), ""},
        {"broken json object", QStringLiteral(R"({"server":"1.2.3.4")"), ""},
        {"wg-quick endpoint", fixture("wireguard/wg-quick.conf"), "203.***.***.10"},
        {"profile opening with [Interface], bracketed ipv6 endpoint", fixture("wireguard/amneziawg.conf"),
         "2001:****:10"},
        {"wg link", QStringLiteral("wg://key@198.51.100.20:51820?publickey=p"), "198.***.***.20"},
        {"no host", QStringLiteral("hello there"), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(maskedHost(c.text), QString::fromUtf8(c.host)) << c.name;
}

// The result is optional, so a server that is present but empty can be told apart from no server
// at all. At the top level the empty value is returned as it stands.
TEST(JsonServer, EmptyServerIsAnAnswerButNotAnOutboundsWinner) {
    EXPECT_EQ(_jsonServer(Json::parse(R"({"server":""})")), QString());
    // Among outbounds an empty server does not end the search: the first entry is passed over and
    // the second supplies `b.c`.
    EXPECT_EQ(_jsonServer(Json::parse(R"({"outbounds":[{"server":""},{"server":"b.c"}]})")),
              QStringLiteral("b.c"));
    // An empty `vnext` list has no first entry to read, and the search must end with no value.
    EXPECT_EQ(_jsonServer(Json::parse(R"({"settings":{"vnext":[]}})")), std::nullopt);
    // A list at the top level is not searched, even though its element has a server.
    EXPECT_EQ(_jsonServer(Json::parse(R"([{"server":"a"}])")), std::nullopt);
}

// Both upper bounds are inclusive. 750 is still good and 751 is amber; 1250 is still amber and
// 1251 is bad. Each look is tested on both sides of each bound, so a shifted comparison shows up.
TEST(PingColor, BoundsInEachLook) {
    struct Case {
        const char* name;
        Brightness brightness;
        DarkPalette palette;
        // The amber is written out as a packed ARGB value, so it is checked against a number of
        // its own and not against another token.
        QRgb amber;
    };
    const Case cases[] = {
        {"dark classic", Brightness::dark, DarkPalette::classic, 0xFFF6C453},
        {"dark blue", Brightness::dark, DarkPalette::blue, 0xFFF6C453},
        {"dark seller", Brightness::dark, DarkPalette::seller, 0xFFF0B457},
        {"light ignores the palette", Brightness::light, DarkPalette::seller, 0xFF92400E},
    };
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so each case sets its look and puts the defaults back
        // before the next begins.
        const LookScope look(c.brightness, AppAccent::violet, c.palette);
        EXPECT_EQ(pingColor(0), TolmarTokens::pingGood()) << c.name;
        EXPECT_EQ(pingColor(750), TolmarTokens::pingGood()) << c.name;
        EXPECT_EQ(pingColor(751).rgba(), c.amber) << c.name;
        EXPECT_EQ(pingColor(1250).rgba(), c.amber) << c.name;
        EXPECT_EQ(pingColor(1251), TolmarTokens::pingBad()) << c.name;
    }
}

// Labels take their colour from two sources. VMESS and TROJAN follow a theme token in both
// brightnesses, while AWG, TUIC, SSH and DNSTT have one fixed colour for dark and another for
// light.
TEST(TypeColor, TablesAndTokensPerLook) {
    struct Case {
        const char* name;
        Brightness brightness;
        AppAccent accent;
    };
    const Case looks[] = {
        {"dark violet", Brightness::dark, AppAccent::violet},
        {"dark amber", Brightness::dark, AppAccent::amber},
        {"light cyan", Brightness::light, AppAccent::cyan},
    };
    for (const Case& c : looks) {
        const LookScope look(c.brightness, c.accent, DarkPalette::classic);
        const bool dark = c.brightness == Brightness::dark;
        // VLESS mixes the two: the accent's ink in the dark look, a fixed violet in the light one.
        // The light cyan case shows this, as the label stays violet there.
        EXPECT_EQ(typeColor("VLESS"), dark ? TolmarTokens::accentInk() : QColor(0xFF6D28D9)) << c.name;
        EXPECT_EQ(typeColor("VMESS"), TolmarTokens::successTone()) << c.name;
        EXPECT_EQ(typeColor("TROJAN"), TolmarTokens::warningTone()) << c.name;
        EXPECT_EQ(typeColor("AWG").rgba(), dark ? 0xFFA3E635 : 0xFF3F6212) << c.name;
        EXPECT_EQ(typeColor("TUIC").rgba(), dark ? 0xFFFB923C : 0xFF9A3412) << c.name;
        EXPECT_EQ(typeColor("SSH").rgba(), dark ? 0xFF94A3B8 : 0xFF475569) << c.name;
        EXPECT_EQ(typeColor("DNSTT").rgba(), dark ? 0xFF2DD4BF : 0xFF115E59) << c.name;
        // The faint text colour is the fallback for a label with no colour of its own. The lookup
        // is case-sensitive, so lower-case `vless` lands there too.
        EXPECT_EQ(typeColor("?"), TolmarTokens::textFaint()) << c.name;
        EXPECT_EQ(typeColor("vless"), TolmarTokens::textFaint()) << c.name << ": labels are upper case";
    }
    // The dark VLESS colour follows the accent; the light one does not.
    QColor violetInk, amberInk;
    {
        // Brightness and palette are the same in both blocks, so a difference between the two inks
        // can come only from the accent. Each colour is stored as a value before its scope ends
        // and so outlives the reset.
        const LookScope look(Brightness::dark, AppAccent::violet, DarkPalette::classic);
        violetInk = typeColorDark("VLESS");
    }
    {
        const LookScope look(Brightness::dark, AppAccent::amber, DarkPalette::classic);
        amberInk = typeColorDark("VLESS");
    }
    EXPECT_NE(violetInk, amberInk);
}

TEST(RowBadges, SlotCellAndTooltip) {
    // The language is fixed here, so the expected texts do not depend on the locale of the
    // machine.
    const Strings en(QLocale(QStringLiteral("en")));
    const QString link = QStringLiteral("vless://id@1.2.3.4:443#A");
    struct Case {
        const char* name;
        // No value is a state of its own, separate from a latency of 0: it leaves the slot empty
        // and makes the tooltip ask for a tap.
        std::optional<int> ping;
        bool pinging;
        std::optional<QString> stall;
        PingSlot slot;
        const char* pingText;
        const char* cellText;
        const char* tooltip;
    };
    // A running measurement comes first: with 120 already known, the slot still shows the ring and
    // the texts are empty. A stall changes the tooltip and the cell only when there is a value to
    // show. Then the cell gets the warning sign in front, while `pingText` stays the plain "900
    // ms".
    const Case cases[] = {
        {"measuring shows the ring whatever the value", 120, true, std::nullopt, PingSlot::spin, "", "", ""},
        {"measuring without a value", std::nullopt, true, std::nullopt, PingSlot::spin, "", "", ""},
        {"no value yet", std::nullopt, false, std::nullopt, PingSlot::none, "", "", "Tap to test"},
        {"no value, stalled: still asks for a tap", std::nullopt, false, QStringLiteral("Line stalls"),
         PingSlot::none, "", "", "Tap to test"},
        {"a value", 120, false, std::nullopt, PingSlot::ms, "120 ms", "120 ms", "Tap to test"},
        {"a stalled value", 900, false, QStringLiteral("Line stalls"), PingSlot::ms, "900 ms",
         "\u26A0 900 ms", "Line stalls"},
    };
    for (const Case& c : cases) {
        const RowBadges b = RowBadges::of(link, c.ping, c.pinging, c.stall, en);
        EXPECT_EQ(b.slot, c.slot) << c.name;
        EXPECT_EQ(b.pingText, QString::fromUtf8(c.pingText)) << c.name;
        EXPECT_EQ(b.cellText, QString::fromUtf8(c.cellText)) << c.name;
        EXPECT_EQ(b.tooltip, QString::fromUtf8(c.tooltip)) << c.name;
        // Label, host and glyph depend on the link alone, so they must be the same in every case,
        // including during a measurement.
        EXPECT_EQ(b.label, QStringLiteral("VLESS")) << c.name;
        EXPECT_EQ(b.host, QStringLiteral("1.***.***.4")) << c.name;
        EXPECT_EQ(b.glyph.has_value(), true) << c.name;
    }
    // 120 is well inside the good range, so the warning tone can come only from the stall.
    const RowBadges stalled = RowBadges::of(link, 120, false, QStringLiteral("x"), en);
    EXPECT_EQ(stalled.pingColor, TolmarTokens::warningTone()) << "a stall wins over a good value";
    // Without a stall the colour follows the latency bounds; 1300 lies above 1250 and is bad.
    EXPECT_EQ(RowBadges::of(link, 1300, false, std::nullopt, en).pingColor, TolmarTokens::pingBad());
    // With no latency there is nothing to colour, which is reported as an invalid `QColor` and not
    // as some neutral tone. Callers can test `isValid()`.
    EXPECT_FALSE(RowBadges::of(link, std::nullopt, false, std::nullopt, en).pingColor.isValid());
    EXPECT_FALSE(RowBadges::of(QStringLiteral("plain"), 1, false, std::nullopt, en).glyph.has_value())
        << "\"?\" has no glyph";
    // The tooltip comes from the `Strings` passed in, so another locale changes it without any
    // global language setting.
    EXPECT_EQ(RowBadges::of(link, std::nullopt, false, std::nullopt, Strings(QLocale(QStringLiteral("de"))))
                  .tooltip,
              QStringLiteral("Zum Testen tippen"));
}

}  // namespace
}  // namespace harlix
