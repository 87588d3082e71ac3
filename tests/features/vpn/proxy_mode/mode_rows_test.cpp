// The selector's texts and rows: the language a locale reads, every language's rows in both modes,
// and the address row's note and tone.
#include "features/vpn/proxy_mode/mode_rows.h"
#include "features/vpn/proxy_mode/proxy_strings.h"

#include <gtest/gtest.h>

namespace harlix {
namespace {

// The tests choose the texts with ProxyStrings::of() for a locale, pass them to modeRows() with a
// mode and perhaps a running proxy, and compare the returned rows with tables. Everything goes in
// as an argument and comes back as a value, so the tests share no state and can run in any order.
// The texts are spelled out in full, so a change of wording in the application has to be made here
// as well.
TEST(ProxyStrings, ALocaleReadsItsLanguageOrEnglish) {
    struct Case {
        const char* name;
        const char* locale;
        int lang;
    };
    const Case cases[] = {
        {"English", "en_US", 0},
        {"Persian of Iran", "fa_IR", 1},
        {"Persian of Afghanistan", "fa_AF", 1},
        {"Russian", "ru_RU", 2},
        {"Chinese, traditional script", "zh_TW", 3},
        {"German of Austria", "de_AT", 4},
        {"Spanish of Mexico", "es_MX", 5},
        {"French: English", "fr_FR", 0},
        {"Arabic, also right to left: English", "ar_EG", 0},
        {"the C locale: English", "C", 0},
        {"nonsense: English", "xx_YY", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProxyStrings::of(QString::fromLatin1(c.locale)).lang(), c.lang) << c.name;
}

TEST(ModeRows, EachLanguageShowsItsOwnTextsInBothModes) {
    struct Case {
        const char* name;
        const char* locale;
        const char* title;
        const char* tunTitle;
        const char* tunSub;
        const char* proxyTitle;
    };
    const Case cases[] = {
        {"en", "en", "Connection mode", "Whole system (TUN)", "Every app and game goes through the VPN.",
         "Proxy only"},
        {"fa", "fa", "نحوه اتصال", "کل سیستم (TUN)",
         "همه برنامه\u200cها و بازی\u200cها از VPN رد می\u200cشن.", "فقط پروکسی"},
        {"ru", "ru", "Режим подключения", "Вся система (TUN)", "Все приложения и игры идут через VPN.",
         "Только прокси"},
        {"zh", "zh_CN", "连接方式", "整个系统 (TUN)", "所有应用和游戏都走 VPN。", "仅代理"},
        {"de", "de", "Verbindungsart", "Ganzes System (TUN)", "Alle Apps und Spiele laufen über das VPN.",
         "Nur Proxy"},
        {"es", "es", "Modo de conexión", "Todo el sistema (TUN)", "Todas las apps y juegos pasan por la VPN.",
         "Solo proxy"},
    };
    for (const Case& c : cases) {
        // Each language is tried in both modes, twelve combinations in all. Titles and order must
        // stay the same; only the selected flag moves from one option to the other.
        for (ConnectionMode mode : {ConnectionMode::tun, ConnectionMode::proxy}) {
            SCOPED_TRACE(std::string(c.name) + " " + connectionModeName(mode).toStdString());
            const ModeRows rows =
                modeRows(ProxyStrings::of(QString::fromLatin1(c.locale)), mode, std::nullopt);
            // The table holds UTF-8 bytes, so fromUtf8 is needed; fromLatin1 would turn each
            // Persian or Russian letter into two characters. The locale names are plain ASCII,
            // where either works.
            EXPECT_EQ(rows.title, QString::fromUtf8(c.title));
            // An ASSERT, because the lines below index both options.
            ASSERT_EQ(rows.options.size(), 2u);
            EXPECT_EQ(rows.options[0].mode, ConnectionMode::tun);
            EXPECT_EQ(rows.options[0].icon, QStringLiteral("shield"));
            EXPECT_EQ(rows.options[0].title, QString::fromUtf8(c.tunTitle));
            EXPECT_EQ(rows.options[0].subtitle, QString::fromUtf8(c.tunSub));
            EXPECT_EQ(rows.options[0].selected, mode == ConnectionMode::tun);
            EXPECT_EQ(rows.options[1].mode, ConnectionMode::proxy);
            EXPECT_EQ(rows.options[1].icon, QStringLiteral("globe"));
            EXPECT_EQ(rows.options[1].title, QString::fromUtf8(c.proxyTitle));
            // The wording of this subtitle is not fixed here, only that there is one.
            EXPECT_FALSE(rows.options[1].subtitle.isEmpty());
            EXPECT_EQ(rows.options[1].selected, mode == ConnectionMode::proxy);
            // No running proxy was passed, so there is no address row even when the mode is proxy.
            EXPECT_FALSE(rows.address.has_value());
        }
    }
}

// In Persian the two parts of such a word are written without a space, and U+200C keeps the
// letters at the seam from joining. A text that lost the character would still look almost right
// in an editor, so the words are checked one by one.
TEST(ModeRows, PersianJoinsAreZeroWidthNonJoiners) {
    const ProxyStrings fa = ProxyStrings::of(QStringLiteral("fa"));
    struct Case {
        const char* name;
        QString text;
        const char* word;
    };
    // A text appears once for each word looked for in it: tunSub has three rows, so a failure
    // names the exact word.
    const Case cases[] = {
        {"tunSub", fa.tunSub(), "برنامه\u200cها"},   {"tunSub", fa.tunSub(), "بازی\u200cها"},
        {"tunSub", fa.tunSub(), "می\u200cشن"},       {"proxySub", fa.proxySub(), "برنامه\u200cهایی"},
        {"proxySub", fa.proxySub(), "می\u200cخونن"}, {"proxySub", fa.proxySub(), "نمی\u200cخواد"},
        {"sysOn", fa.sysOn(), "برمی\u200cگرده"},     {"sysOff", fa.sysOff(), "برنامه\u200cت"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.text.contains(QString::fromUtf8(c.word))) << c.name << " " << c.word;
    // No word is left joined without its non-joiner.
    EXPECT_FALSE(fa.tunSub().contains(QString::fromUtf8("برنامهها")));
    // The table is satisfied by one correct occurrence; this catches a second one that is written
    // joined.
    EXPECT_FALSE(fa.proxySub().contains(QString::fromUtf8("میخونن")));
}

TEST(ModeRows, TheAddressRowShowsWhileProxyModeRunsWithTheNoteOfTheSystemProxy) {
    struct Case {
        const char* name;
        const char* locale;
        bool systemProxySet;
        const char* note;
        const char* tone;
        const char* label;
    };
    // The flag systemProxySet decides both note and tone: true gives the promise to restore and
    // successTone, false asks for the address to be entered by hand and gives warningTone. The
    // label depends on the language alone.
    const Case cases[] = {
        {"set, English", "en", true, "System proxy is on. It goes back to how it was when you disconnect.",
         "successTone", "Proxy address"},
        {"not set, English", "en", false,
         "Couldn't set the system proxy. Enter this address in your app (HTTP or SOCKS5).", "warningTone",
         "Proxy address"},
        {"not set, German", "de", false,
         "System-Proxy konnte nicht gesetzt werden. Trag diese Adresse in deiner App ein (HTTP oder SOCKS5).",
         "warningTone", "Proxy-Adresse"},
        {"set, Chinese", "zh", true, "系统代理已开启，断开后会恢复原来的设置。", "successTone", "代理地址"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyModeInfo info;
        info.port = 2080;
        info.systemProxySet = c.systemProxySet;
        // The address row follows the running proxy, whatever the stored mode says.
        const ModeRows rows =
            modeRows(ProxyStrings::of(QString::fromLatin1(c.locale)), ConnectionMode::tun, info);
        // Guards the dereferences below, which need a value.
        ASSERT_TRUE(rows.address.has_value());
        EXPECT_EQ(rows.address->text, QStringLiteral("127.0.0.1:2080"));
        EXPECT_EQ(rows.address->note, QString::fromUtf8(c.note));
        // The tone is compared as a name, not as a colour, so a change of palette does not touch
        // this test.
        EXPECT_EQ(rows.address->tone, QString::fromLatin1(c.tone));
        EXPECT_EQ(rows.address->label, QString::fromUtf8(c.label));
        // The two button texts must merely exist; their wording is left open here.
        EXPECT_FALSE(rows.address->copy.isEmpty());
        EXPECT_FALSE(rows.address->copied.isEmpty());
    }
}

}  // namespace
}  // namespace harlix
