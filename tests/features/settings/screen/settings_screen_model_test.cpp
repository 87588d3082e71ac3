/*
 * Checks the settings screen in two layers: first the plain functions behind it (reconnect hint,
 * row labels, backup check, privacy text), then the model driven as a user would, by tapping rows,
 * picking tiles, typing and pressing buttons. Most tests run a table of cases and print the case
 * name on a failure. The model tests judge three things: the controller's state, the stored record
 * after a restart, and the ordered list of outside effects joined into one string. Since cases in
 * one test share the same files, a loop sets or restores its starting values and clears the events
 * just before the step under test.
 */
#include "features/settings/screen/settings_screen_model.h"

#include "features/settings/screen/backup_text_check.h"
#include "features/settings/screen/privacy_policy.h"
#include "features/settings/screen/reconnect_hint.h"
#include "features/settings/screen/settings_labels.h"
#include "settings_screen_fixture.h"
#include "vpn_core/model/proxy_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harlix {
namespace {

using test::await;
using Fixture = test::SettingsScreenFixture;

// Puts the events on one line, so {"kick", "refresh"} becomes "kick | refresh" and order and count
// are checked in one comparison. An empty list gives an empty string, which the tests use for
// "nothing happened".
std::string joined(const std::vector<std::string>& events) {
    std::string out;
    for (const std::string& e : events) out += (out.empty() ? "" : " | ") + e;
    return out;
}

// `changed` tells whether the edit altered the stored value; `shows` is the expected answer.
struct HintCase {
    std::string name;
    SettingsEdit edit;
    bool changed;
    VpnState status;
    bool shows;
};

// Two rules meet here. The status must be connected, as the kill switch rows show by trying the
// other four states. And routing, DNS preset, stack and MTU need a real change, while a saved
// custom DNS and the resolvers hint even when the value is the same.
TEST(ReconnectHint, ShowsOnlyForConnectionEditsWhileConnected) {
    using E = SettingsEdit;
    using S = VpnState;
    const HintCase cases[] = {
        {"a switched kill switch while connected", E::networkSwitch, true, S::connected, true},
        {"a switched kill switch while disconnected", E::networkSwitch, true, S::disconnected, false},
        {"a switched kill switch while connecting", E::networkSwitch, true, S::connecting, false},
        {"a switched kill switch while disconnecting", E::networkSwitch, true, S::disconnecting, false},
        {"a switched kill switch after an error", E::networkSwitch, true, S::error, false},
        {"the routing mode changed", E::routing, true, S::connected, true},
        {"the routing mode chosen again", E::routing, false, S::connected, false},
        {"another DNS preset", E::dnsPreset, true, S::connected, true},
        {"the stored DNS preset again", E::dnsPreset, false, S::connected, false},
        {"a custom DNS saved unchanged", E::dnsCustom, false, S::connected, true},
        {"resolvers reset to what they were", E::resolvers, false, S::connected, true},
        {"another stack", E::stack, true, S::connected, true},
        {"the stored stack", E::stack, false, S::connected, false},
        {"a new MTU", E::mtu, true, S::connected, true},
        {"the same MTU", E::mtu, false, S::connected, false},
        {"a display edit", E::display, true, S::connected, false},
        {"a list edit", E::configs, true, S::connected, false},
        {"a window form", E::windowForm, true, S::connected, false},
        {"the logs", E::logs, true, S::connected, false},
        {"a backup", E::backup, true, S::connected, false},
        {"the about rows", E::about, true, S::connected, false},
    };
    for (const HintCase& c : cases)
        EXPECT_EQ(showsReconnectHint(c.edit, c.changed, c.status), c.shows) << c.name;
}

// `text` is already the result: the label function runs while the table is built, so the loop has
// just two strings to compare.
struct LabelCase {
    std::string name;
    QString text;
    QString expected;
};

// Pins the fallbacks as well as the names: light ignores the palette, an address that is no preset
// is shown as it is, an unknown stack reads as gVisor, and an MTU below 1 reads as automatic.
// Language names do not follow the interface language. In the last row commas and line breaks both
// separate: of four pieces one is a repeat and "nope" is no address, so 2 are counted.
TEST(SettingsLabels, ValueTextsOfTheRows) {
    const Strings en(QLocale(QStringLiteral("en")));
    const Strings fa(QLocale(QStringLiteral("fa")));
    const LabelCase cases[] = {
        {"light whatever the palette", themeLabel(en, ThemeMode::light, DarkPalette::seller), "Light"},
        {"dark classic", themeLabel(en, ThemeMode::dark, DarkPalette::classic), "Dark"},
        {"dark blue", themeLabel(en, ThemeMode::dark, DarkPalette::blue), "Dark blue"},
        {"dark seller", themeLabel(en, ThemeMode::dark, DarkPalette::seller), "Night violet"},
        {"system language", languageLabel(en, AppLanguage::system), "Automatic (system)"},
        {"Russian is fixed in Persian too", languageLabel(fa, AppLanguage::ru), "Русский"},
        {"Chinese is fixed", languageLabel(en, AppLanguage::zh), "中文"},
        {"English reads the same in Persian", languageLabel(fa, AppLanguage::en),
         languageLabel(en, AppLanguage::en)},
        {"Persian reads the same in English", languageLabel(en, AppLanguage::fa),
         languageLabel(fa, AppLanguage::fa)},
        {"global routing", routingLabel(en, RoutingMode::global, false), "Global"},
        {"smart routing with files", routingLabel(en, RoutingMode::smart, false), "Smart (split routing)"},
        {"smart routing still downloading", routingLabel(en, RoutingMode::smart, true),
         "Smart (split routing) · data still downloading"},
        {"the default preset", dnsLabel(en, QStringLiteral("1.1.1.1")), "Default (Cloudflare)"},
        {"a second preset", dnsLabel(en, QStringLiteral("8.8.8.8")), "Fast & global"},
        {"a third preset", dnsLabel(en, QStringLiteral("9.9.9.9")), "Stable"},
        {"a known resolver that is no preset", dnsLabel(en, QStringLiteral("1.0.0.1")), "1.0.0.1"},
        {"a DoH address as typed", dnsLabel(en, QStringLiteral("https://dns.example/q")),
         "https://dns.example/q"},
        {"the system stack", stackLabel(en, QStringLiteral("system")), "System"},
        {"the mixed stack", stackLabel(en, QStringLiteral("mixed")), "Mixed"},
        {"an unknown stack reads as gVisor", stackLabel(en, QStringLiteral("lwip")), "gVisor (recommended)"},
        {"MTU zero", mtuLabel(en, 0), "Automatic"},
        {"MTU negative", mtuLabel(en, -3), "Automatic"},
        {"MTU a number", mtuLabel(en, 1400), "1400"},
        {"no resolvers stored", resolversLabel(en, QStringLiteral("  \n ")), "Built-in list"},
        {"resolvers counted as parsed", resolversLabel(en, QStringLiteral("8.8.4.4, 8.8.4.4\nnope\n1.0.0.1")),
         "2 resolvers"},
    };
    for (const LabelCase& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

TEST(SettingsLabels, PresetsAreAddressesTheTunnelDnsEncrypts) {
    // remoteDns() is derived from tunnelDns, and an address without an encrypted form would come
    // back unchanged. A new preset that fails here would be sent as typed.
    for (const DnsPreset& p : dnsPresets()) {
        AppSettings s;
        s.tunnelDns = QString::fromLatin1(p.address);
        EXPECT_NE(s.remoteDns(), s.tunnelDns) << p.address << " has no encrypted form";
    }
    // The first preset has to equal the default of a new record, otherwise a fresh installation
    // would show its DNS as a custom one.
    EXPECT_EQ(QString::fromLatin1(dnsPresets()[0].address), AppSettings().tunnelDns);
}

struct RtlCase {
    std::string name;
    QString text;
    bool rtl;
};

// One letter of the Arabic block is enough to turn the whole value, whatever stands around it.
// Hebrew is also written from right to left, but the check looks at the block alone and answers
// false.
TEST(SettingsLabels, PersianLettersMakeAValueRightToLeft) {
    const RtlCase cases[] = {
        {"Latin", QStringLiteral("Light"), false},
        {"digits and dots", QStringLiteral("1.4.0 (12)"), false},
        {"Persian name", Strings(QLocale(QStringLiteral("en"))).t("languagePersian"), true},
        {"one Arabic-block letter among Latin", QStringLiteral("abc \u0628"), true},
        {"Hebrew is outside the block", QStringLiteral("\u05D0"), false},
    };
    for (const RtlCase& c : cases) EXPECT_EQ(isRightToLeftValue(c.text), c.rtl) << c.name;
}

// `text` is what a user might paste; `restorable` is whether it may go on to the restore step.
struct BackupCase {
    std::string name;
    std::string text;
    bool restorable;
};

// The text must be a complete JSON object and be recognised by the marker, by the lists or by a
// known settings key. The marker does not excuse bad parts: settings with a foreign key or a wrong
// type, or a list that is no list, refuse the whole text. A part that is null counts as left out.
TEST(BackupTextCheck, OnlyWholeBackupsAreRestored) {
    const BackupCase cases[] = {
        {"the app's marker alone", R"({"app":"quindle"})", true},
        {"lists without the marker", R"({"imported":[],"subscriptions":[]})", true},
        {"settings with a key of the record", R"({"settings":{"killSwitch":true}})", true},
        {"truncated", R"({"app":"quindle","imported":[)", false},
        {"not JSON", "hello", false},
        {"a list", R"([{"app":"quindle"}])", false},
        {"a number", "42", false},
        {"an object of another app", R"({"app":"other","name":"x"})", false},
        {"foreign settings", R"({"app":"quindle","settings":{"colour":"red"}})", false},
        {"settings of a wrong type", R"({"app":"quindle","settings":{"killSwitch":"yes"}})", false},
        {"settings that are no object", R"({"app":"quindle","settings":"all"})", false},
        {"imported that is no list", R"({"app":"quindle","imported":{"a":1}})", false},
        {"subscriptions that are no list", R"({"subscriptions":"x"})", false},
        {"groups that are no list", R"({"app":"quindle","importedGroups":7})", false},
        {"null parts count as absent", R"({"app":"quindle","settings":null,"imported":null})", true},
    };
    for (const BackupCase& c : cases)
        EXPECT_EQ(isRestorableBackup(QString::fromStdString(c.text)), c.restorable) << c.name;
}

// The language decides and not the country, so fa_AF gets the Persian text too; a language without
// a text of its own, such as German, gets the English one.
TEST(PrivacyPolicy, PersianForPersianElseEnglishWithoutAdvertising) {
    EXPECT_EQ(privacyPolicyFor(QLocale(QStringLiteral("fa"))), privacyPolicyPersian());
    EXPECT_EQ(privacyPolicyFor(QLocale(QStringLiteral("fa_AF"))), privacyPolicyPersian());
    EXPECT_EQ(privacyPolicyFor(QLocale(QStringLiteral("de"))), privacyPolicyEnglish());
    // The template must still hold the placeholder, or the next check would pass without anything
    // having been replaced.
    EXPECT_TRUE(privacyPolicyEnglishTemplate().contains(QStringLiteral("{{ADS}}")));
    EXPECT_FALSE(privacyPolicyEnglish().contains(QStringLiteral("{{ADS}}")));
    EXPECT_FALSE(privacyPolicyEnglish().contains(QStringLiteral("ADVERTIS")));
    EXPECT_TRUE(privacyPolicyPersian().contains(QStringLiteral("تبلیغات")));
    for (const QString& text : {privacyPolicyEnglish(), privacyPolicyPersian()}) {
        EXPECT_TRUE(text.startsWith(QStringLiteral("Harlix")) || text.contains(QStringLiteral("هارلیکس")));
    }
    // Phrases that must survive an edit of the policy, in both languages where the feature is
    // described in both.
    EXPECT_TRUE(privacyPolicyEnglish().contains(QStringLiteral("SEND TO TV")));
    EXPECT_TRUE(privacyPolicyEnglish().contains(QStringLiteral("through our backend")));
    EXPECT_TRUE(privacyPolicyPersian().contains(QStringLiteral("ارسال به تلویزیون")));
}

// The list is compared whole, so a new, moved or removed row has to be entered here as well.
// Hidden rows are part of it: coreVersions stands in the list although nothing is shown for it
// without engines.
TEST_F(Fixture, TheListHoldsItsEntriesInOrder) {
    makeModel();
    std::vector<std::string> rows;
    for (const SettingsEntry& e : model->entries()) rows.push_back(e.row.toStdString());
    const std::vector<std::string> expected = {"theme",           "simpleTheme",
                                               "accent",          "language",
                                               "autoUpdateSubs",  "autoRemoveEndedSubs",
                                               "groupByProtocol", "autoPing",
                                               "pingTimeout",     "proxyMode",
                                               "windowForm",      "routingMode",
                                               "tunnelDns",       "dnsTunnelResolvers",
                                               "navLogs",         "killSwitchToggle",
                                               "muxToggle",       "fragmentToggle",
                                               "tunStack",        "mtuTitle",
                                               "fakednsToggle",   "ipv6Toggle",
                                               "backupTitle",     "restoreTitle",
                                               "privacyPolicy",   "version",
                                               "coreVersions"};
    EXPECT_EQ(rows, expected);
    // An empty section means that the row stands under no heading.
    EXPECT_EQ(model->entry("proxyMode")->section, QString());
    EXPECT_EQ(model->entry("windowForm")->value, QStringLiteral("landscape"));
    EXPECT_EQ(model->entry("killSwitchToggle")->section, QStringLiteral("sectionNetwork"));
    EXPECT_EQ(valueOf("version"), "1.4.0 (12)");
    EXPECT_FALSE(model->entry("coreVersions")->shown) << "no engines, no engine row";
}

// `field` points to a member of the settings record, so one loop can read whichever switch the row
// stands for. `hints` is true for the switches that affect the tunnel.
struct SwitchCase {
    std::string name;
    const char* row;
    bool AppSettings::*field;
    bool hints;
};

// Connected for the whole test, so a missing hint comes from the kind of switch and not from the
// status.
TEST_F(Fixture, EachSwitchIsStoredAcrossARestartAndHintsOnlyForTheTunnel) {
    status = VpnState::connected;
    const SwitchCase cases[] = {
        {"simple theme", "simpleTheme", &AppSettings::simpleTheme, false},
        {"auto update", "autoUpdateSubs", &AppSettings::autoUpdateSubs, false},
        {"remove finished", "autoRemoveEndedSubs", &AppSettings::autoRemoveEndedSubs, false},
        {"group by protocol", "groupByProtocol", &AppSettings::groupByProtocol, false},
        {"auto ping", "autoPing", &AppSettings::autoPing, false},
        {"kill switch", "killSwitchToggle", &AppSettings::killSwitch, true},
        {"mux", "muxToggle", &AppSettings::enableMux, true},
        {"fragment", "fragmentToggle", &AppSettings::enableFragment, true},
        {"fake DNS", "fakednsToggle", &AppSettings::enableFakedns, true},
        {"IPv6", "ipv6Toggle", &AppSettings::ipv6, true},
    };
    for (const SwitchCase& c : cases) {
        restart();
        // Taken from the stored state and not from an assumed default, so the case holds whichever
        // way the switch starts. The controller is fetched anew because restart replaces it.
        const bool before = controller->state().get()->*c.field;
        events.clear();
        // The switch itself turns it one way, a tap beside it back.
        await(model->switchRow(QString::fromLatin1(c.row), !before));
        EXPECT_EQ(controller->state().get()->*c.field, !before) << c.name;
        // The new controller has just the files to go by, so this tells a stored value from one
        // held in memory.
        restart();
        EXPECT_EQ(controller->state().get()->*c.field, !before) << c.name << " after a restart";
        EXPECT_EQ(model->entry(QString::fromLatin1(c.row))->checked, !before) << c.name;
        // Puts the switch back to where the case found it, and with it the files that the next
        // case starts from.
        await(model->tapRow(QString::fromLatin1(c.row)));
        EXPECT_EQ(controller->state().get()->*c.field, before) << c.name << ": a tap beside the switch";
        const std::string hint = "toast settingApplyOnReconnect action reconnectAction icon restart";
        // The events were cleared before the first edit and not between the two, so a tunnel
        // switch gives the hint twice: once for the switch and once for the tap.
        EXPECT_EQ(joined(events), c.hints ? hint + " | " + hint : "") << c.name;
    }
}

// The first edit turns the kill switch on and the second turns it off, so both are real changes
// and the status alone explains why one is silent.
TEST_F(Fixture, TheHintWaitsForAConnectionAndItsActionReconnects) {
    makeModel();
    await(model->switchRow(QStringLiteral("killSwitchToggle"), true));
    EXPECT_EQ(joined(events), "") << "disconnected";
    status = VpnState::connected;
    await(model->switchRow(QStringLiteral("killSwitchToggle"), false));
    await(model->runToastAction());
    EXPECT_EQ(joined(events),
              "toast settingApplyOnReconnect action reconnectAction icon restart | reconnectNow");
    events.clear();
    // The model forgets the action once it has run; a second press must not reconnect again.
    await(model->runToastAction());
    EXPECT_EQ(joined(events), "") << "the action runs once";
}

// `mode`, `palette` and `accent` are the start, `look` is the tile to pick, and the `want` fields
// are the result. `changes` tells whether the pick alters anything and so whether a pause is
// expected.
struct LookCase {
    std::string name;
    ThemeMode mode;
    DarkPalette palette;
    AppAccent accent;
    const char* look;
    ThemeMode wantMode;
    DarkPalette wantPalette;
    AppAccent wantAccent;
    bool changes;
};

// One tile sets mode and palette together. Light leaves the palette alone, so dark mode finds it
// again later, and night violet also sets the violet accent, which stays when that look is left.
TEST_F(Fixture, LooksSetModePaletteAndAccentAfterTheSheetsExit) {
    using M = ThemeMode;
    using P = DarkPalette;
    using A = AppAccent;
    const LookCase cases[] = {
        {"light keeps the blue palette", M::dark, P::blue, A::rose, "themeLight", M::light, P::blue, A::rose,
         true},
        {"dark blue from light", M::light, P::blue, A::rose, "themeDarkBlue", M::dark, P::blue, A::rose,
         true},
        {"night violet brings violet", M::dark, P::classic, A::amber, "themeDarkSeller", M::dark, P::seller,
         A::violet, true},
        {"leaving night violet keeps violet", M::dark, P::seller, A::violet, "themeDark", M::dark, P::classic,
         A::violet, true},
        {"the current look changes nothing", M::dark, P::blue, A::cyan, "themeDarkBlue", M::dark, P::blue,
         A::cyan, false},
        {"light again changes nothing", M::light, P::seller, A::cyan, "themeLight", M::light, P::seller,
         A::cyan, false},
    };
    // The whole table runs twice. With reduced motion the pause comes out as zero, and the model
    // is then expected not to wait at all.
    for (const bool reduced : {false, true}) {
        for (const LookCase& c : cases) {
            reducedMotion = reduced;
            restart();
            // Written through the controller, so the start of a case does not depend on what the
            // case before it left in the files.
            given(controller->setThemeMode(c.mode));
            given(controller->setDarkPalette(c.palette));
            given(controller->setAccent(c.accent));
            await(model->tapRow(QStringLiteral("theme")));
            ASSERT_TRUE(model->sheet()) << c.name;
            // Mode and palette together must match a single tile; a count of 0 or 2 would mean
            // that the tiles and the record disagree about the current look.
            int checked = 0;
            for (const SettingsTile& t : model->sheet()->tiles) checked += t.checked ? 1 : 0;
            EXPECT_EQ(checked, 1) << c.name << ": one current look";
            events.clear();
            await(model->pickTile(QString::fromLatin1(c.look)));
            EXPECT_FALSE(model->sheet()) << c.name;
            EXPECT_EQ(controller->state()->themeMode, c.wantMode) << c.name;
            EXPECT_EQ(controller->state()->darkPalette, c.wantPalette) << c.name;
            EXPECT_EQ(controller->state()->accent, c.wantAccent) << c.name;
            // From dark rose to themeLight with full motion the list holds "wait 200"; with
            // reduced motion, or when the current look is picked again, it stays empty.
            const std::string waited = c.changes && !reduced ? "wait 200" : "";
            EXPECT_EQ(joined(events), waited) << c.name << (reduced ? " with reduced motion" : "");
            restart();
            EXPECT_EQ(controller->state()->darkPalette, c.wantPalette) << c.name << " after a restart";
        }
    }
}

// The sheet is opened while the screen is shown and the pick arrives after it was hidden. The pick
// must then be dropped, so the mode stays dark.
TEST_F(Fixture, ALookChosenAfterTheScreenWentChangesNothing) {
    makeModel();
    given(controller->setThemeMode(ThemeMode::dark));
    await(model->tapRow(QStringLiteral("theme")));
    model->setShown(false);
    await(model->pickTile(QStringLiteral("themeLight")));
    EXPECT_EQ(controller->state()->themeMode, ThemeMode::dark);
}

// Hiding is a matter of display: the stored value is set before the row disappears and must be the
// same when a dark palette other than night violet brings it back. The entries are read straight
// after each write, so the model has to follow the controller without being asked.
TEST_F(Fixture, TheSimpleThemeRowHidesOnLightAndNightVioletAndKeepsItsValue) {
    makeModel();
    given(controller->setSimpleTheme(true));
    given(controller->setThemeMode(ThemeMode::light));
    EXPECT_FALSE(model->entry("simpleTheme")->shown);
    given(controller->setThemeMode(ThemeMode::dark));
    given(controller->setDarkPalette(DarkPalette::seller));
    EXPECT_FALSE(model->entry("simpleTheme")->shown);
    given(controller->setDarkPalette(DarkPalette::blue));
    EXPECT_TRUE(model->entry("simpleTheme")->shown);
    EXPECT_EQ(model->entry("simpleTheme")->checked, true);
}

TEST_F(Fixture, ALanguageIsStoredAndNamesTheRowInItself) {
    makeModel();
    await(model->tapRow(QStringLiteral("language")));
    ASSERT_TRUE(model->sheet());
    // Asserted and not just expected, because the next line reads the first tile.
    ASSERT_EQ(model->sheet()->tiles.size(), 7u);
    EXPECT_EQ(model->sheet()->tiles[0].id, QStringLiteral("system"));
    await(model->pickTile(QStringLiteral("fa")));
    EXPECT_FALSE(model->sheet());
    restart();
    EXPECT_EQ(controller->state()->language, AppLanguage::fa);
    // The fixture's strings stay English whatever language is stored. The row turns right to left
    // because its value is the Persian name of the language.
    EXPECT_TRUE(model->entry("language")->rtl) << "the Persian name in an English UI";
}

// `typed` goes into the dialog as it stands. `stored` is used in the cases without an error key.
struct DnsCase {
    std::string name;
    QString typed;
    const char* errorKey;  // none: stored
    QString stored;
};

// The custom dialog is reached through the sheet, as on the screen: row, custom tile, text, save.
// The refused cases cover one reason each, with the port tried on both sides of its range, at 0
// and at 70000. A path is refused on tls but accepted on https.
TEST_F(Fixture, CustomDnsRefusedWithItsReasonLeavesTheRecordByteForByte) {
    status = VpnState::connected;
    const DnsCase cases[] = {
        {"blank", QStringLiteral("   "), "dnsErrEmpty", {}},
        {"unknown scheme", QStringLiteral("ftp://1.1.1.1"), "dnsErrScheme", {}},
        {"a path on tls", QStringLiteral("tls://dns.example/q"), "dnsErrPath", {}},
        {"port zero", QStringLiteral("udp://9.9.9.9:0"), "dnsErrPort", {}},
        {"port too high", QStringLiteral("tcp://9.9.9.9:70000"), "dnsErrPort", {}},
        {"a bad host", QStringLiteral("udp://bad host"), "dnsErrHost", {}},
        {"https with a path", QStringLiteral(" https://dns.example/dns-query "), nullptr,
         QStringLiteral("https://dns.example/dns-query")},
        {"a bare address", QStringLiteral("1.0.0.1"), nullptr, QStringLiteral("1.0.0.1")},
        {"a host name", QStringLiteral("dns.example"), nullptr, QStringLiteral("dns.example")},
    };
    for (const DnsCase& c : cases) {
        restart();
        // The raw record and not the parsed state, so that even a rewrite with equal settings
        // would be noticed.
        const std::optional<QString> before = storedText();
        await(model->tapRow(QStringLiteral("tunnelDns")));
        await(model->pickTile(QStringLiteral("dnsCustom")));
        ASSERT_TRUE(model->dialog()) << c.name;
        model->typeText(c.typed);
        events.clear();
        await(model->pressButton(QStringLiteral("save")));
        if (c.errorKey) {
            ASSERT_TRUE(model->dialog()) << c.name << ": stays open";
            EXPECT_EQ(model->dialog()->error, Strings(QLocale(QStringLiteral("en"))).t(c.errorKey)) << c.name;
            EXPECT_EQ(storedText(), before) << c.name;
            EXPECT_EQ(joined(events), "") << c.name;
            // The text is still wrong after the extra letter. The reason goes because of the
            // typing itself and is not worked out again until the next save.
            model->typeText(c.typed + QLatin1Char('x'));
            EXPECT_FALSE(model->dialog()->error) << c.name << ": typing clears the reason";
            model->dismiss();
        } else {
            EXPECT_FALSE(model->dialog()) << c.name;
            // The accepted https address was typed with spaces around it and must be stored
            // without them.
            EXPECT_EQ(controller->state()->tunnelDns, c.stored) << c.name;
            EXPECT_EQ(joined(events), "toast settingApplyOnReconnect action reconnectAction icon restart")
                << c.name;
            restart();
            // A custom address is its own label, so the row can be compared with the stored text
            // directly.
            EXPECT_EQ(QString::fromStdString(valueOf("tunnelDns")), c.stored) << c.name;
        }
    }
}

TEST_F(Fixture, DnsPresetsAndTheCustomTile) {
    status = VpnState::connected;
    makeModel();
    await(model->tapRow(QStringLiteral("tunnelDns")));
    ASSERT_TRUE(model->sheet());
    // This reference points into the open sheet, and a pick closes the sheet. After the first pick
    // the tiles have to be fetched from the model again, as the lines further down do.
    const auto& tiles = model->sheet()->tiles;
    // Three presets and the custom tile, which comes last.
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_TRUE(tiles[0].checked);
    EXPECT_FALSE(tiles[3].checked);
    EXPECT_EQ(tiles[3].subtitle, Strings(QLocale(QStringLiteral("en"))).t("dnsCustomSub"));
    await(model->pickTile(QStringLiteral("1.1.1.1")));
    EXPECT_EQ(joined(events), "") << "the stored preset again";
    await(model->tapRow(QStringLiteral("tunnelDns")));
    await(model->pickTile(QStringLiteral("9.9.9.9")));
    EXPECT_EQ(joined(events), "toast settingApplyOnReconnect action reconnectAction icon restart");
    EXPECT_EQ(valueOf("tunnelDns"), "Stable");

    // Set past the dialog, as if it had been stored earlier. It matches no preset, so the custom
    // tile must be checked and show the address in place of its usual subtitle.
    EXPECT_TRUE(await(controller->setTunnelDns(QStringLiteral("tls://1.0.0.1"))).written);
    await(model->tapRow(QStringLiteral("tunnelDns")));
    EXPECT_TRUE(model->sheet()->tiles[3].checked);
    EXPECT_EQ(model->sheet()->tiles[3].subtitle, QStringLiteral("tls://1.0.0.1"));
    await(model->pickTile(QStringLiteral("dnsCustom")));
    ASSERT_TRUE(model->dialog());
    EXPECT_EQ(model->dialog()->text, QStringLiteral("tls://1.0.0.1")) << "prefilled with the custom value";
}

// `stored` is the value before the edit and `expected` the one after it; in a refused case the two
// are equal.
struct MtuCase {
    std::string name;
    int stored;
    QString typed;
    bool refused;
    int expected;
    bool hints;
};

// Empty and 0 both mean automatic; numbers from 1280 to 9000 are accepted with both ends included,
// and spaces around them are dropped. For example 1279 and 9001 are refused, while clearing a
// stored 1400 saves 0 and hints because the value changed.
TEST_F(Fixture, MtuIsSavedOnlyInItsFormsAndHintsWhenItChanged) {
    status = VpnState::connected;
    const MtuCase cases[] = {
        {"1400 over automatic", 0, QStringLiteral("1400"), false, 1400, true},
        {"1400 again", 1400, QStringLiteral("1400"), false, 1400, false},
        {"empty over 1400", 1400, QString(), false, 0, true},
        {"zero over automatic", 0, QStringLiteral("0"), false, 0, false},
        {"the floor", 0, QStringLiteral("1280"), false, 1280, true},
        {"the ceiling", 0, QStringLiteral(" 9000 "), false, 9000, true},
        {"below the floor", 1400, QStringLiteral("1279"), true, 1400, false},
        {"above the ceiling", 1400, QStringLiteral("9001"), true, 1400, false},
        {"negative", 1400, QStringLiteral("-5"), true, 1400, false},
        {"letters", 1400, QStringLiteral("fast"), true, 1400, false},
    };
    for (const MtuCase& c : cases) {
        restart();
        given(controller->setMtu(c.stored));
        const std::optional<QString> before = storedText();
        await(model->tapRow(QStringLiteral("mtuTitle")));
        ASSERT_TRUE(model->dialog()) << c.name;
        // Automatic opens as an empty field and not as a 0.
        EXPECT_EQ(model->dialog()->text, c.stored < 1 ? QString() : QString::number(c.stored)) << c.name;
        model->typeText(c.typed);
        events.clear();
        await(model->pressButton(QStringLiteral("save")));
        // The dialog stays open exactly when the text was refused, so that the user can correct
        // it.
        EXPECT_EQ(bool(model->dialog()), c.refused) << c.name;
        if (c.refused) {
            EXPECT_EQ(model->dialog()->error, Strings(QLocale(QStringLiteral("en"))).t("mtuInvalid"))
                << c.name;
            EXPECT_EQ(storedText(), before) << c.name << ": the record byte for byte";
            model->dismiss();
        }
        restart();
        EXPECT_EQ(controller->state()->mtu, c.expected) << c.name;
        // The events are read after the restart. That adds none of its own, since both rule files
        // are in place, so what is counted comes from the save.
        EXPECT_EQ(joined(events).empty(), !c.hints) << c.name << ": " << joined(events);
    }
}

// An empty record and a stored copy of the built-in list are different things: the first reads
// "Built-in list", the second is counted like a user's own list. Reset goes back to the first.
TEST_F(Fixture, ResolversStartFromTheBuiltInListAndResetToIt) {
    status = VpnState::connected;
    makeModel();
    EXPECT_EQ(valueOf("dnsTunnelResolvers"), "Built-in list");
    await(model->tapRow(QStringLiteral("dnsTunnelResolvers")));
    ASSERT_TRUE(model->dialog());
    EXPECT_EQ(model->dialog()->text, DnsTunnelResolvers::builtIn().join('\n'));
    // Saved without typing: the prefilled text itself is stored, so from here on the row shows a
    // count.
    await(model->pressButton(QStringLiteral("save")));
    restart();
    EXPECT_EQ(controller->state()->dnsTunnelResolvers, DnsTunnelResolvers::builtIn().join('\n'));
    EXPECT_EQ(valueOf("dnsTunnelResolvers"),
              std::to_string(DnsTunnelResolvers::builtIn().size()) + " resolvers");

    await(model->tapRow(QStringLiteral("dnsTunnelResolvers")));
    // A repeated address and a line that is no address are left out of the count, which makes 2 of
    // 4 pieces.
    model->typeText(QStringLiteral("8.8.4.4, 8.8.4.4\nnot an address\n1.0.0.1"));
    await(model->pressButton(QStringLiteral("save")));
    EXPECT_EQ(valueOf("dnsTunnelResolvers"), "2 resolvers");

    events.clear();
    await(model->tapRow(QStringLiteral("dnsTunnelResolvers")));
    // The reset needs no separate save: it empties the record, closes the dialog and gives the
    // reconnect hint once.
    await(model->pressButton(QStringLiteral("dnsTunnelResolversReset")));
    EXPECT_FALSE(model->dialog());
    restart();
    EXPECT_EQ(controller->state()->dnsTunnelResolvers, QString());
    EXPECT_EQ(valueOf("dnsTunnelResolvers"), "Built-in list");
    EXPECT_EQ(joined(events), "toast settingApplyOnReconnect action reconnectAction icon restart");
}

// `stored` may be a value that has no tile; `pick` is the tile's name and also the value it
// stores.
struct StackCase {
    std::string name;
    QString stored;
    const char* pick;
    bool hints;
};

TEST_F(Fixture, StacksStoreTheirValueAndHintWhenChanged) {
    status = VpnState::connected;
    const StackCase cases[] = {
        {"system over gvisor", QStringLiteral("gvisor"), "system", true},
        {"gvisor again", QStringLiteral("gvisor"), "gvisor", false},
        {"mixed over an unknown stack", QStringLiteral("lwip"), "mixed", true},
    };
    for (const StackCase& c : cases) {
        restart();
        given(controller->setTunStack(c.stored));
        await(model->tapRow(QStringLiteral("tunStack")));
        ASSERT_TRUE(model->sheet()) << c.name;
        int checked = 0;
        for (const SettingsTile& t : model->sheet()->tiles) checked += t.checked ? 1 : 0;
        // For an unknown stack no tile is checked, although the row's label falls back to gVisor.
        // The sheet shows what is really stored.
        EXPECT_EQ(checked, controller->state()->tunStack == QStringLiteral("lwip") ? 0 : 1) << c.name;
        events.clear();
        await(model->pickTile(QString::fromLatin1(c.pick)));
        EXPECT_EQ(controller->state()->tunStack, QString::fromLatin1(c.pick)) << c.name;
        EXPECT_EQ(joined(events).empty(), !c.hints) << c.name;
    }
}

// A new record starts with smart routing, so the first pick repeats the current mode and must be
// silent; the second one changes it and hints. Both rule files are present, so no kick or refresh
// mixes into the events.
TEST_F(Fixture, RoutingHintsOnlyForAChangedMode) {
    status = VpnState::connected;
    writeRuleFile("geosite-a", "SRS1");
    writeRuleFile("geoip-a", "SRS1");
    makeModel();
    events.clear();
    await(model->tapRow(QStringLiteral("routingMode")));
    await(model->pickTile(QStringLiteral("smart")));
    EXPECT_EQ(joined(events), "");
    await(model->tapRow(QStringLiteral("routingMode")));
    await(model->pickTile(QStringLiteral("global")));
    EXPECT_EQ(joined(events), "toast settingApplyOnReconnect action reconnectAction icon restart");
    restart();
    EXPECT_EQ(controller->state()->routingMode, RoutingMode::global);
}

// `files` pairs a rule file's name with its content; `pending` tells whether the row should still
// say that data is downloading.
struct RuleCase {
    std::string name;
    std::vector<std::pair<const char*, std::string>> files;
    bool pending;
};

// A file counts when it begins with "SRS" and has a fourth byte: "SRS1" and "SRS2" pass, "SRS" is
// too short and "SRT1" begins wrongly. Both files must count, so one good file leaves the row
// pending.
TEST_F(Fixture, SmartRoutingWaitsForBothRuleFilesAndAsksForThemOnce) {
    const RuleCase cases[] = {
        {"none", {}, true},
        {"one", {{"geosite-a", "SRS1"}}, true},
        {"two", {{"geosite-a", "SRS1"}, {"geoip-a", "SRS2"}}, false},
        {"one short", {{"geosite-a", "SRS1"}, {"geoip-a", "SRS"}}, true},
        {"one of wrong magic", {{"geosite-a", "SRT1"}, {"geoip-a", "SRS2"}}, true},
    };
    for (const RuleCase& c : cases) {
        // Removes the files from SetUp and from the case before, since a leftover one would count
        // for this case.
        std::filesystem::remove_all(dir / "roaming" / "Harlix" / "rules");
        for (const auto& [name, content] : c.files) writeRuleFile(name, content);
        // Cleared before the restart and not after it, because the events to check are sent while
        // the new model starts.
        events.clear();
        restart();
        const std::string label =
            c.pending ? "Smart (split routing) · data still downloading" : "Smart (split routing)";
        EXPECT_EQ(valueOf("routingMode"), label) << c.name;
        // One kick when shown; the refresh's end looks again without asking again.
        EXPECT_EQ(joined(events), c.pending ? "kick | refresh" : "") << c.name;
    }
    // Global routing never looks at the files; a settings change looks again.
    std::filesystem::remove_all(dir / "roaming" / "Harlix" / "rules");
    // Starts with smart routing and no files, which kicks and refreshes once more; those events
    // are dropped so that the switch to global is judged alone.
    restart();
    events.clear();
    given(controller->setRoutingMode(RoutingMode::global));
    settle();
    EXPECT_EQ(joined(events), "");
    EXPECT_EQ(valueOf("routingMode"), "Global");
    // Written while routing is global. The change back to smart makes the model look at the folder
    // again, and as it finds both files it asks for nothing.
    writeRuleFile("geosite-a", "SRS1");
    writeRuleFile("geoip-a", "SRS2");
    given(controller->setRoutingMode(RoutingMode::smart));
    settle();
    EXPECT_EQ(joined(events), "");
    EXPECT_EQ(valueOf("routingMode"), "Smart (split routing)");
}

// A drag has two stages: dragSeconds changes the shown value and endDrag stores the last one.
// slideSeconds does both in one step, for input that has no end of its own.
TEST_F(Fixture, TheSliderStoresAtADragsEndAndAtOnceWithoutOne) {
    makeModel();
    given(controller->setPingTimeoutSec(6));
    model->dragSeconds(11);
    EXPECT_EQ(valueOf("pingTimeout"), "11 s") << "the second that will be stored";
    model->dragSeconds(13);
    EXPECT_EQ(controller->state()->pingTimeoutSec, 6) << "nothing stored while dragging";
    // Restarted in the middle of a drag: the 13 on show is lost and the stored 6 comes back.
    restart();
    EXPECT_EQ(controller->state()->pingTimeoutSec, 6);
    // Past the end of the slider, so the value is held at 20.
    model->dragSeconds(25);
    EXPECT_EQ(valueOf("pingTimeout"), "20 s");
    // Rounded to the nearest second: 12.6 is shown and stored as 13. The earlier 25 leaves no
    // trace, since a later position replaces it.
    model->dragSeconds(12.6);
    await(model->endDrag());
    EXPECT_EQ(valueOf("pingTimeout"), "13 s");
    restart();
    EXPECT_EQ(controller->state()->pingTimeoutSec, 13);
    await(model->slideSeconds(4));
    restart();
    EXPECT_EQ(controller->state()->pingTimeoutSec, 4) << "a key press stores at once";
    EXPECT_EQ(valueOf("pingTimeout"), "4 s");
}

// The two forms are pressed by their own names, windowLandscape and windowPortrait, while the row
// they belong to is windowForm.
TEST_F(Fixture, TheWindowFormIsStoredBeforeTheWindowChangesAndTheCurrentOneDoesNothing) {
    makeModel();
    ASSERT_EQ(controller->state()->windowForm, WindowForm::landscape);
    const std::optional<QString> before = storedText();
    await(model->tapRow(QStringLiteral("windowLandscape")));
    EXPECT_EQ(joined(events), "");
    EXPECT_EQ(storedText(), before);
    // Connected, so that the missing hint shows that the window form never asks for a reconnect.
    status = VpnState::connected;
    await(model->tapRow(QStringLiteral("windowPortrait")));
    // The second "portrait" is what the controller held when the window was told to change.
    // Applying first and storing later would read "apply portrait stored landscape".
    EXPECT_EQ(joined(events), "apply portrait stored portrait") << "no hint, no toast";
    restart();
    EXPECT_EQ(valueOf("windowForm"), "portrait");
}

// `restores` tells whether the text should get past the check and reach the restore step.
struct RestoreCase {
    std::string name;
    std::string text;
    bool restores;
};

// The dialog closes in all cases, so the toast is the one sign of how it ended. A refused text
// must not give a "restore" event, which shows that the check comes before anything is handed
// over. Blank text closes without a toast.
TEST_F(Fixture, ARestoreTakesOnlyABackupAndSaysHowItEnded) {
    const RestoreCase cases[] = {
        {"blank", "   ", false},
        {"truncated", R"({"app":"quindle","settings":{"killSwitch":tr)", false},
        {"foreign settings", R"({"app":"quindle","settings":{"volume":11}})", false},
        {"wrongly typed settings", R"({"app":"quindle","settings":{"mtu":"big"}})", false},
        {"a backup", R"({"app":"quindle","imported":[],"settings":{"killSwitch":true}})", true},
    };
    for (const RestoreCase& c : cases) {
        restart();
        const std::optional<QString> before = storedText();
        await(model->tapRow(QStringLiteral("restoreTitle")));
        ASSERT_TRUE(model->dialog()) << c.name;
        model->typeText(QString::fromStdString(c.text));
        events.clear();
        restoredTexts.clear();
        await(model->pressButton(QStringLiteral("restoreTitle")));
        EXPECT_FALSE(model->dialog()) << c.name;
        // Holds for the good backup too, because the fixture's restore step records the text and
        // writes nothing.
        EXPECT_EQ(storedText(), before) << c.name;
        if (c.restores) {
            EXPECT_EQ(joined(events), "restore | toast restoreDone") << c.name;
            ASSERT_EQ(restoredTexts.size(), 1u) << c.name;
        } else {
            const bool blank = QString::fromStdString(c.text).trimmed().isEmpty();
            EXPECT_EQ(joined(events), blank ? "" : "toast backupInvalid icon error") << c.name;
        }
    }
    restart();
    // No result and an error text. The failure is reported with that text and no key, so the event
    // has a gap where the key would stand.
    restoreAnswer = BackupRestore{std::nullopt, QStringLiteral("the subscriptions could not be saved")};
    await(model->tapRow(QStringLiteral("restoreTitle")));
    model->typeText(QStringLiteral(R"({"app":"quindle"})"));
    events.clear();
    await(model->pressButton(QStringLiteral("restoreTitle")));
    EXPECT_EQ(joined(events), "restore | toast  icon error") << "the failure's own text";
    events.clear();
    await(model->tapRow(QStringLiteral("restoreTitle")));
    // Cancelling reaches neither the check nor the restore step, so there is not even a toast.
    await(model->pressButton(QStringLiteral("cancel")));
    EXPECT_EQ(joined(events), "");
}

// The version row always announces the check first and then gives one of three answers: failed
// when there is no information, a sheet when a newer version exists, and a plain toast when the
// latest is the one in use.
TEST_F(Fixture, TheBackupIsCopiedAndTheUpdateCheckAnswers) {
    makeModel();
    await(model->tapRow(QStringLiteral("backupTitle")));
    EXPECT_EQ(joined(events), "export | toast backupCopied");
    events.clear();
    await(model->tapRow(QStringLiteral("version")));
    EXPECT_EQ(joined(events), "toast updateChecking icon sync | toast updCheckFailed icon error");
    events.clear();
    // Set after the model was made; the fixture reads the field at the time of the check, so no
    // restart is needed.
    update = UpdateInfo{QStringLiteral("1.4.0"), QStringLiteral("1.5.0"),
                        QStringLiteral("https://d.example/x.exe")};
    await(model->tapRow(QStringLiteral("version")));
    EXPECT_EQ(joined(events), "toast updateChecking icon sync | updateSheet 1.5.0");
    events.clear();
    // With both versions at 1.4.0 there is nothing to offer and the sheet must stay away.
    update->latest = QStringLiteral("1.4.0");
    await(model->tapRow(QStringLiteral("version")));
    EXPECT_EQ(joined(events), "toast updateChecking icon sync | toast updateLatest icon check");
}

TEST_F(Fixture, TheEngineRowListsAndCopiesItsLines) {
    // Must be set before makeModel, because the model asks for the engine versions while it
    // starts.
    cores = {{QStringLiteral("sing-box"), QStringLiteral("1.9.3"), QStringLiteral("sing-box version 1.9.3")},
             {QStringLiteral("OpenVPN"), QStringLiteral("2.6.3"),
              QStringLiteral("OpenVPN 2.6.3 x86_64-pc-linux-gnu")}};
    makeModel();
    ASSERT_TRUE(model->entry("coreVersions")->shown);
    EXPECT_EQ(model->entry("coreVersions")->subtitle, QString()) << "collapsed";
    await(model->tapRow(QStringLiteral("coreVersions")));
    // A tap on the row opens it, and the subtitle then holds one line per engine, made of its name
    // and short version.
    EXPECT_EQ(model->entry("coreVersions")->subtitle, QStringLiteral("sing-box 1.9.3\nOpenVPN 2.6.3"));
    await(model->tapRow(QStringLiteral("core:OpenVPN")));
    // The copied text is the engine's name followed by its full version line. That line begins
    // with the name as well, so the name appears twice.
    EXPECT_EQ(joined(events), "copy OpenVPN OpenVPN 2.6.3 x86_64-pc-linux-gnu | toast copied icon copy");
}

}  // namespace
}  // namespace harlix
