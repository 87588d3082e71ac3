/*
 * Checks how a settings record is read from JSON, written back, copied and turned into an
 * encrypted DNS address. Most of it runs as tables: each row gives an input and what must come
 * out, and the row's name is printed on failure. Reading returns either a whole record or an error
 * naming the field, never a part of a record. Values of the right type but out of range are
 * repaired, while a wrong type is fatal for some fields and gives the default for others. The
 * written form is checked as text, so key order counts as well as content.
 */
#include "features/settings/app_settings.h"

#include "core/builtin_values.h"
#include "core/endpoint/app_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace harlix {
namespace {

// What the reading of one stored object gives, for one field.
struct ReadCase {
    std::string name;
    Json stored;
    // Looks at the fields the row is about and ignores the rest, so a changed default elsewhere
    // does not break the row.
    std::function<bool(const AppSettings&)> holds;
};

TEST(AppSettings, ReadsEachFieldWithItsDefaultAndNormalisation) {
    // Numbers are repaired in different ways. The ping timeout is rounded and held between 2 and
    // 20, so 6.5 gives 7, 1 gives 2 and 25 gives 20. The MTU is cut to a whole number, and a value
    // outside its range becomes 0 instead of the nearest limit: 1500.9 gives 1500, while 1279 and
    // 9001 give 0. The tab index is cut toward zero, so -1.5 gives -1. A ping timeout given as
    // text falls back to 6 instead of failing.
    const ReadCase cases[] = {
        {"empty object: language system", Json::object(),
         [](const AppSettings& s) { return s.language == AppLanguage::system; }},
        {"empty object: window portrait", Json::object(),
         [](const AppSettings& s) { return s.windowForm == WindowForm::portrait; }},
        {"empty object: onboarding done, default resolver, 6 s", Json::object(),
         [](const AppSettings& s) {
             // A missing onboardingDone reads as true, so a stored object without the key does not
             // bring the wizard back. An explicit false is needed for that.
             return s.onboardingDone && s.tunnelDns == QStringLiteral("1.1.1.1") && s.pingTimeoutSec == 6;
         }},
        {"empty object: the built-in backend origin", Json::object(),
         [](const AppSettings& s) {
             // Compared with the function that derives the origin, not with a literal, so the row
             // holds whatever the built-in values are.
             return s.backendOrigin == defaultBackendOrigin(BuiltinValues::instance());
         }},
        {"null reads as missing", Json{{"autoPing", nullptr}, {"tunStack", nullptr}},
         [](const AppSettings& s) { return s.autoPing && s.tunStack == QStringLiteral("gvisor"); }},
        {"ping 1 gives 2", Json{{"pingTimeoutSec", 1}},
         [](const AppSettings& s) { return s.pingTimeoutSec == 2; }},
        {"ping 25 gives 20", Json{{"pingTimeoutSec", 25}},
         [](const AppSettings& s) { return s.pingTimeoutSec == 20; }},
        {"ping 6.5 gives 7", Json{{"pingTimeoutSec", 6.5}},
         [](const AppSettings& s) { return s.pingTimeoutSec == 7; }},
        {"ping \"8\" gives 6", Json{{"pingTimeoutSec", "8"}},
         [](const AppSettings& s) { return s.pingTimeoutSec == 6; }},
        {"mtu 1279 gives 0", Json{{"mtu", 1279}}, [](const AppSettings& s) { return s.mtu == 0; }},
        {"mtu 1280 stays", Json{{"mtu", 1280}}, [](const AppSettings& s) { return s.mtu == 1280; }},
        {"mtu 9001 gives 0", Json{{"mtu", 9001}}, [](const AppSettings& s) { return s.mtu == 0; }},
        {"mtu 1500.9 gives 1500", Json{{"mtu", 1500.9}}, [](const AppSettings& s) { return s.mtu == 1500; }},
        {"mtu -1 gives 0", Json{{"mtu", -1}}, [](const AppSettings& s) { return s.mtu == 0; }},
        {"mtu past int gives 0", Json{{"mtu", 1e19}}, [](const AppSettings& s) { return s.mtu == 0; }},
        {"tab 2.9 gives 2", Json{{"lastConnectTabIndex", 2.9}},
         [](const AppSettings& s) { return s.lastConnectTabIndex == 2; }},
        {"tab -1.5 gives -1", Json{{"lastConnectTabIndex", -1.5}},
         [](const AppSettings& s) { return s.lastConnectTabIndex == -1; }},
        {"blank DNS gives the default", Json{{"tunnelDns", "  "}},
         [](const AppSettings& s) { return s.tunnelDns == QStringLiteral("1.1.1.1"); }},
        {"bad DNS gives the default", Json{{"tunnelDns", "bad address"}},
         [](const AppSettings& s) { return s.tunnelDns == QStringLiteral("1.1.1.1"); }},
        {"valid DNS is trimmed", Json{{"tunnelDns", " tls://9.9.9.9 "}},
         [](const AppSettings& s) { return s.tunnelDns == QStringLiteral("tls://9.9.9.9"); }},
        {"language fr gives system", Json{{"language", "fr"}},
         [](const AppSettings& s) { return s.language == AppLanguage::system; }},
        {"language fa", Json{{"language", "fa"}},
         [](const AppSettings& s) { return s.language == AppLanguage::fa; }},
        {"accent green gives violet", Json{{"accent", "green"}},
         [](const AppSettings& s) { return s.accent == AppAccent::violet; }},
        {"routing Global (case) gives smart", Json{{"routingMode", "Global"}},
         [](const AppSettings& s) { return s.routingMode == RoutingMode::smart; }},
        {"routing global", Json{{"routingMode", "global"}},
         [](const AppSettings& s) { return s.routingMode == RoutingMode::global; }},
        {"split include", Json{{"splitMode", "include"}},
         [](const AppSettings& s) { return s.splitMode == SplitMode::include; }},
        {"enumeration of another type gives its default", Json{{"darkPalette", 2}, {"accent", true}},
         [](const AppSettings& s) {
             // An enumeration field accepts a value of any JSON type and falls back to its
             // default, unlike a boolean or text field, where a wrong type fails the whole
             // reading.
             return s.darkPalette == DarkPalette::classic && s.accent == AppAccent::violet;
         }},
        {"palette seller", Json{{"darkPalette", "seller"}},
         [](const AppSettings& s) { return s.darkPalette == DarkPalette::seller; }},
        {"palette unknown gives classic", Json{{"darkPalette", "neon"}},
         [](const AppSettings& s) { return s.darkPalette == DarkPalette::classic; }},
        {"packages keep strings only", Json{{"splitPackages", Json::array({"a", 1, nullptr, "b"})}},
         [](const AppSettings& s) {
             // Elements that are not strings are dropped one by one and the others keep their
             // order. A value that is not an array at all is an error instead.
             return s.splitPackages == QStringList{"a", "b"};
         }},
        {"theme system gives dark", Json{{"themeMode", "system"}},
         [](const AppSettings& s) { return s.themeMode == ThemeMode::dark; }},
        {"theme light", Json{{"themeMode", "light"}},
         [](const AppSettings& s) { return s.themeMode == ThemeMode::light; }},
        {"connection proxy; anything else tun", Json{{"connectionMode", "proxy"}},
         [](const AppSettings& s) { return s.connectionMode == ConnectionMode::proxy; }},
        {"connection Proxy (case) gives tun", Json{{"connectionMode", "Proxy"}},
         [](const AppSettings& s) { return s.connectionMode == ConnectionMode::tun; }},
        {"window landscape", Json{{"windowForm", "landscape"}},
         [](const AppSettings& s) { return s.windowForm == WindowForm::landscape; }},
        {"unknown keys are ignored", Json{{"somethingElse", Json::array()}},
         [](const AppSettings& s) { return s.autoPing; }},
    };
    for (const ReadCase& c : cases) {
        const SettingsReading reading = AppSettings::fromJson(c.stored);
        // The streamed message is evaluated when the assertion fails, so the error is dereferenced
        // only when there are no settings. The assertion also stops the test before the next line
        // would use a missing record.
        ASSERT_TRUE(reading.settings) << c.name << ": " << reading.error->message.toStdString();
        EXPECT_TRUE(c.holds(*reading.settings)) << c.name;
    }
}

struct FailCase {
    std::string name;
    Json stored;
    std::string field;  // named in the error
};

TEST(AppSettings, AWrongTypeFailsTheWholeReading) {
    // Null is not among these rows, because it reads as a missing key. The row with a good
    // language before the bad field shows that fields already read are not handed out. When the
    // input itself is not an object, the error names settings in place of a field.
    const FailCase cases[] = {
        {"packages not an array", Json{{"splitPackages", "a"}}, "splitPackages"},
        {"a string for a boolean", Json{{"autoPing", "yes"}}, "autoPing"},
        {"a number for a text", Json{{"tunnelDns", 1}}, "tunnelDns"},
        {"a text for the tab", Json{{"lastConnectTabIndex", "1"}}, "lastConnectTabIndex"},
        {"a boolean for the MTU", Json{{"mtu", true}}, "mtu"},
        {"a wrong type after good fields", Json{{"language", "fa"}, {"dnsTunnelResolvers", Json::object()}},
         "dnsTunnelResolvers"},
        {"not an object", Json::array({1}), "settings"},
    };
    for (const FailCase& c : cases) {
        const SettingsReading reading = AppSettings::fromJson(c.stored);
        EXPECT_FALSE(reading.settings) << c.name;
        ASSERT_TRUE(reading.error) << c.name;
        // The colon is part of the expected prefix, so a field whose name merely begins with the
        // same letters does not match.
        EXPECT_TRUE(reading.error->message.startsWith(QString::fromStdString(c.field + ":")))
            << c.name << ": " << reading.error->message.toStdString();
    }
}

TEST(AppSettings, WritesThirtySevenKeysInOrderAndReadsItsOwnJsonBack) {
    // The values must be ones the reader keeps unchanged, or the second dump would differ from the
    // first: 1400 is inside the MTU range and 11 inside the ping range. Designated initialisers
    // have to follow the order in which the fields are declared.
    AppSettings changed = AppSettings::builtInDefault().copyWith({
        .accent = AppAccent::cyan,
        .connectionMode = ConnectionMode::proxy,
        .darkPalette = DarkPalette::blue,
        .dnsTunnelResolvers = QStringLiteral("8.8.8.8\n9.9.9.9"),
        .language = AppLanguage::zh,
        .lastConnectTabIndex = 3,
        .mtu = 1400,
        .pingTimeoutSec = 11,
        .routingMode = RoutingMode::global,
        .themeMode = ThemeMode::light,
        .tunnelDns = QStringLiteral("https://dns.example/dns-query"),
    });
    for (const AppSettings& record :
         {AppSettings::builtInDefault(), AppSettings::missingKeyDefaults(), changed}) {
        const Json first = record.toJson();
        // A new setting changes this number and the key list below, so both have to be updated
        // with it.
        ASSERT_EQ(first.size(), 37u);
        const SettingsReading back = AppSettings::fromJson(first);
        ASSERT_TRUE(back.settings);
        // The dumps are compared as text, which also catches a key that moved or a number written
        // in another form.
        EXPECT_EQ(back.settings->toJson().dump(), first.dump());
    }
    const Json j = changed.toJson();
    std::string keys;
    // Iteration follows the order in which the keys were written. Each key is followed by a space,
    // so the expected text ends with one too.
    for (auto it = j.begin(); it != j.end(); ++it) keys += it.key() + " ";
    EXPECT_EQ(
        keys,
        "backendOrigin tunnelDns splitMode splitPackages autoUpdateSubs autoPing autoRemoveEndedSubs "
        "hasFreeAccess lastConnectTabIndex lastSelectedUri lastSelectedGroup onboardingDone darkPalette "
        "lastSubPageId importCategoryFilter verboseLogs closeHintShown language themeMode accent routingMode "
        "killSwitch tunStack mtu ipv6 allowLan enableMux muxProtocol enableFragment enableFakedns "
        "reduceEffects simpleTheme groupByProtocol pingTimeoutSec dnsTunnelResolvers connectionMode "
        "windowForm ");
    EXPECT_EQ(j["themeMode"], "light");
    EXPECT_EQ(j["connectionMode"], "proxy");
    EXPECT_EQ(j["routingMode"], "global");
    EXPECT_EQ(j["darkPalette"], "blue");
    // A whole MTU must be written as 1400 and not as 1400.0, which a comparison by value would not
    // tell apart.
    EXPECT_TRUE(j["mtu"].is_number_integer());
    // The stored word system is read as dark and written as dark, so the old word is gone after
    // the next write.
    EXPECT_EQ(AppSettings::fromJson(Json{{"themeMode", "system"}}).settings->toJson()["themeMode"], "dark");
}

// Two sets of defaults exist: the built-in record has English and landscape, while an object
// without those keys reads as system and portrait. Once both keys are removed the texts must be
// equal, so a default changed in just one of the sets fails here.
TEST(AppSettings, TheBuiltInRecordDiffersFromMissingKeysInLanguageAndWindowAlone) {
    Json builtIn = AppSettings::builtInDefault().toJson();
    Json missing = AppSettings::missingKeyDefaults().toJson();
    EXPECT_EQ(builtIn["language"], "en");
    EXPECT_EQ(builtIn["windowForm"], "landscape");
    builtIn.erase("language");
    builtIn.erase("windowForm");
    missing.erase("language");
    missing.erase("windowForm");
    EXPECT_EQ(builtIn.dump(), missing.dump());
}

struct RemoteCase {
    std::string name;
    QString tunnelDns;
    QString remote;
};

TEST(AppSettings, RemoteDnsIsAlwaysEncrypted) {
    const RemoteCase cases[] = {
        {"an https URL stays", QStringLiteral("https://dns.example/dns-query"),
         QStringLiteral("https://dns.example/dns-query")},
        {"tls stays", QStringLiteral("tls://8.8.4.4"), QStringLiteral("tls://8.8.4.4")},
        {"the default resolver", QStringLiteral("1.1.1.1"), QStringLiteral("https://1.1.1.1/dns-query")},
        {"a known resolver", QStringLiteral("9.9.9.9"), QStringLiteral("https://9.9.9.9/dns-query")},
        {"another known one", QStringLiteral("8.8.8.8"), QStringLiteral("https://8.8.8.8/dns-query")},
        {"udp:// before a known one falls through", QStringLiteral("udp://8.8.8.8"),
         QStringLiteral("https://1.1.1.1/dns-query")},
        {"local", QStringLiteral("local"), QStringLiteral("https://1.1.1.1/dns-query")},
        {"a known one with a port", QStringLiteral("9.9.9.9:53"),
         QStringLiteral("https://1.1.1.1/dns-query")},
    };
    for (const RemoteCase& c : cases)
        EXPECT_EQ(AppSettings::builtInDefault().copyWith({.tunnelDns = c.tunnelDns}).remoteDns(), c.remote)
            << c.name;
}

TEST(AppSettings, CopyWithReplacesOnlyWhatItIsGiven) {
    // The base holds values other than the defaults, so a copy that fell back to a default instead
    // of carrying a field over would show.
    const AppSettings base = AppSettings::fromJson(Json{{"splitMode", "exclude"},
                                                        {"splitPackages", Json::array({"p"})},
                                                        {"allowLan", true},
                                                        {"muxProtocol", "smux"},
                                                        {"importCategoryFilter", "f"}})
                                 .settings.value();
    // The URI is already empty in the base, so giving an empty one must leave the whole record as
    // it was.
    const AppSettings copy = base.copyWith({.lastSelectedUri = QString()});
    Json a = base.toJson(), b = copy.toJson();
    EXPECT_EQ(a.dump(), b.dump());
    // An empty text counts as given: tunStack becomes empty instead of keeping gvisor. copyWith
    // does not put the default back for it.
    const AppSettings edited = base.copyWith({.ipv6 = true, .tunStack = QString()});
    EXPECT_TRUE(edited.ipv6);
    EXPECT_EQ(edited.tunStack, QString());
    EXPECT_EQ(edited.splitMode, SplitMode::exclude);
    EXPECT_EQ(edited.splitPackages, QStringList{"p"});
    EXPECT_TRUE(edited.allowLan);
    EXPECT_EQ(edited.muxProtocol, QStringLiteral("smux"));
    EXPECT_EQ(edited.importCategoryFilter, QStringLiteral("f"));
}

TEST(DarkPalette, MembersKeepTheirOrderAndNames) {
    // Stops the test before the indexing below if the list has another length.
    ASSERT_EQ(kDarkPalettes.size(), 3u);
    EXPECT_EQ(memberName(kDarkPalettes[0]), QStringLiteral("classic"));
    EXPECT_EQ(memberName(kDarkPalettes[1]), QStringLiteral("blue"));
    EXPECT_EQ(memberName(kDarkPalettes[2]), QStringLiteral("seller"));
    // The names are what the stored settings hold, so each must lead back to its own member.
    // Renaming one would make records already stored read as classic.
    for (DarkPalette p : kDarkPalettes) EXPECT_EQ(darkPaletteFromName(memberName(p)), p);
    // The lookup respects case and gives no value for an unknown name; falling back to classic is
    // left to the reading of the settings.
    EXPECT_FALSE(darkPaletteFromName(QStringLiteral("Classic")));
}

}  // namespace
}  // namespace harlix
