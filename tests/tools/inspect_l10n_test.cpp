// harlix-inspect l10n in child processes: the platform's language as the environment gives it,
// the stored language, and the generated tables against their source.
#include <QString>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/l10n/text_tables.h"
#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

// These are unset before each run, so the host's own locale can't decide a case. With LC_ALL left
// over from the host, a case that sets only LANG would be answered in the host's language.
const char* const kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE", "LC_CTYPE"};

// One NAME=value pair, handed to env(1) after the clearing, so a case may set one of the cleared
// variables again.
struct Env {
    std::string name;
    std::string value;
};

// Every run of a test shares the one store folder that APPDATA names, so what store() writes is
// what a later run() reads. A test that needs a first start has to replace the folder.
class InspectL10n : public ::testing::Test {
protected:
    InspectL10n() : appData_(std::make_unique<test::TempDir>("inspect-l10n")) {}

    // Runs "harlix-inspect ARGS..." with the locale variables cleared, then `env` set, and the
    // store in this test's own folder.
    test::RunResult run(const std::vector<std::string>& args, const std::vector<Env>& env = {}) {
        // env(1) takes its -u options first, then the assignments, then the program, so the order
        // of these pushes matters. With no extra variables the line reads: env -u LC_ALL ... -u
        // LC_CTYPE APPDATA=folder harlix-inspect ARGS.
        std::vector<std::string> line = {"env"};
        for (const char* v : kLocaleVariables) line.insert(line.end(), {"-u", v});
        line.push_back("APPDATA=" + appData_->path().string());
        for (const Env& e : env) line.push_back(e.name + "=" + e.value);
        line.push_back((test::binaryDir() / "bin" / "harlix-inspect").string());
        line.insert(line.end(), args.begin(), args.end());
        return test::runProgram(line);
    }
    // A failed run is recorded with its error text but doesn't end the test: the output still goes
    // back, and the caller's comparison then shows what was printed.
    std::string out(const std::vector<std::string>& args, const std::vector<Env>& env = {}) {
        const test::RunResult r = run(args, env);
        EXPECT_EQ(r.code, 0) << r.errors;
        return r.output;
    }
    // ASSERT returns from this helper only, so after a failed write the calling test still goes on
    // to its next line, with the failure recorded.
    void store(const std::string& settings) {
        ASSERT_EQ(run({"store", "set", "tolmar_settings", settings}).code, 0);
    }

    // Held by pointer so that a test can swap in an empty folder between its cases.
    std::unique_ptr<test::TempDir> appData_;
};

// Gives the text compiled into the main table, so that expectations follow a change of wording.
// The key has to be a row of that table, because the result of find() is used unchecked; a code
// that matches no column gives an empty string.
std::string mainText(const char* key, const char* code) {
    for (int c = 0; c < text_tables::kColumnCount; ++c)
        if (std::string(text_tables::kColumnCodes[c]) == code)
            return text_tables::kMainTable.find(key)->text(static_cast<text_tables::Column>(c)).toStdString();
    return {};
}

// Each case is asked twice under the same environment, once for the language and direction and
// once for a text, which shows that the lookup uses the language that was reported.
TEST_F(InspectL10n, SystemLanguageFollowsThePlatformsLocale) {
    struct Case {
        const char* name;
        std::vector<Env> env;
        const char* locale;  // what "locale" prints
    };
    // Only the language part counts in these cases: de_CH gives de, zh_TW gives zh, and es_MX
    // works without an encoding. A language without texts, such as French, ends in English.
    const Case cases[] = {
        {"Russian of Russia", {{"LANG", "ru_RU.UTF-8"}}, "ru ltr"},
        {"Chinese of Taiwan", {{"LANG", "zh_TW.UTF-8"}}, "zh ltr"},
        {"Persian of Iran", {{"LANG", "fa_IR.UTF-8"}}, "fa rtl"},
        {"French has no texts", {{"LANG", "fr_FR.UTF-8"}}, "en ltr"},
        {"British English", {{"LANG", "en_GB.UTF-8"}}, "en ltr"},
        {"German of Switzerland", {{"LANG", "de_CH.UTF-8"}}, "de ltr"},
        {"Spanish of Mexico", {{"LANG", "es_MX"}}, "es ltr"},
        {"LC_ALL beats LANG", {{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "fa_IR.UTF-8"}}, "de ltr"},
        {"LC_MESSAGES beats LANG", {{"LC_MESSAGES", "es_ES.UTF-8"}, {"LANG", "ru_RU.UTF-8"}}, "es ltr"},
        // Qt takes LANGUAGE's first entry over the others, as gettext does, except in the C locale.
        {"LANGUAGE beats LANG", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ru_RU:en_US"}}, "ru ltr"},
        {"LANGUAGE beats LC_ALL", {{"LC_ALL", "de_DE.UTF-8"}, {"LANGUAGE", "fa"}}, "fa rtl"},
        {"LANGUAGE in English over a Persian LANG",
         {{"LANG", "fa_IR.UTF-8"}, {"LANGUAGE", "en_US"}},
         "en ltr"},
        {"LANGUAGE is ignored in the C locale", {{"LANG", "C"}, {"LANGUAGE", "fa_IR:en_US"}}, "en ltr"},
        {"LANGUAGE alone is ignored", {{"LANGUAGE", "ru"}}, "en ltr"},
        {"nothing set", {}, "en ltr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(out({"l10n", "--language", "system", "locale"}, c.env), std::string(c.locale) + "\n");
        // Takes "ru" out of "ru ltr" as the column code for mainText(), which holds as long as the
        // codes in these cases have two letters.
        const std::string code(c.locale, 2);
        EXPECT_EQ(out({"l10n", "--language", "system", "t", "retry"}, c.env),
                  mainText("retry", code.c_str()) + "\n");
    }
}

// Tells two cases apart that look alike: with no record at all the answer is English, while a
// record that merely lacks a language follows the platform.
TEST_F(InspectL10n, WithoutTheOptionSpeaksTheStoredLanguage) {
    struct Case {
        const char* name;
        const char* stored;  // tolmar_settings; null: none
        const char* locale;
    };
    // The platform is in Persian throughout.
    const Case cases[] = {
        {"first start: the built-in English", nullptr, "en ltr"},
        {"a record without a language follows the platform", R"({"autoPing": true})", "fa rtl"},
        {"a stored language beats the platform", R"({"language": "ru"})", "ru ltr"},
        {"an unknown language reads as the platform's", R"({"language": "fr"})", "fa rtl"},
        {"a record that does not read leaves the built-in English",
         R"({"language": "zh", "autoPing": "yes"})", "en ltr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a new folder the record of the case before would still be there, and a case
        // would no longer start from an empty store.
        appData_ = std::make_unique<test::TempDir>("inspect-l10n");
        if (c.stored) store(c.stored);
        EXPECT_EQ(out({"l10n", "locale"}, {{"LANG", "fa_IR.UTF-8"}}), std::string(c.locale) + "\n");
    }
}

// The language is given on nearly every line; the size and rate cases also run without it, as
// their output is the same in Persian.
TEST_F(InspectL10n, LooksUpFillsAndFormats) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string expected;
    };
    // The numbers sit at the edges of the units: 1280 / 1024 is 1.25 and prints as 1.3 KB; 1048575
    // is one byte short of 1024 x 1024, so it stays in KB and rounds to 1024.0; 1572864 is 1.5 x
    // 1048576.
    const Case cases[] = {
        {"placeholders in order",
         {"--language", "en", "t", "addedToGroup", "3", "Work"},
         "3 configs added to \u00ABWork\u00BB"},
        {"a missing argument leaves its placeholder",
         {"--language", "en", "t", "addedToGroup", "3"},
         "3 configs added to \u00AB%s\u00BB"},
        {"no row gives the key", {"--language", "fa", "t", "noSuchKey"}, "noSuchKey"},
        {"the shell table first", {"--language", "en", "tv", "navSettings"}, "Settings"},
        {"the TV table in English for Russian", {"--language", "ru", "tv", "sendTvTitle"}, "Send to TV"},
        {"the main table last", {"--language", "en", "tv", "retry"}, "Try again"},
        {"no error", {"--language", "en", "vpn-error"}, "Error"},
        {"an error key",
         {"--language", "en", "vpn-error", "errTunAdapterFailed"},
         "Could not create the tunnel adapter"},
        {"a raw error with a cause",
         {"--language", "en", "vpn-error", "read: connection reset by peer"},
         "Couldn't connect \u00B7 connection closed"},
        {"a stall",
         {"--language", "en", "ping-error", "stalled after 3 KB"},
         "Ping failed \u00B7 connects, then stops after a few KB"},
        {"sizes", {"bytes", "1280"}, "1.3 KB"},
        {"sizes in any language", {"--language", "fa", "bytes", "1048575"}, "1024.0 KB"},
        {"rates", {"speed", "1572864"}, "1.5 MB/s"},
        {"nothing", {"speed", "0"}, "0 B/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"l10n"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(out(args), c.expected + "\n");
    }
    EXPECT_EQ(out({"l10n", "--language", "fa", "t", "retry"}), mainText("retry", "fa") + "\n");
    // The German message carries a %s for the cause, and the certificate error is expected to fill
    // it with the TLS cause. The message must contain %s, since replace() throws when find() comes
    // back with npos.
    std::string german = mainText("connectFailedCause", "de");
    german.replace(german.find("%s"), 2, mainText("pingCauseTls", "de"));
    EXPECT_EQ(out({"l10n", "--language", "de", "vpn-error", "x509: certificate expired"}), german + "\n");
    // Bad usage exits with 2: a language without a column, a number with a letter in it, a missing
    // key and a missing subcommand. These go through run(), as out() would expect a zero exit.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"l10n", "--language", "fr", "t", "retry"}, {"l10n", "bytes", "12x"}, {"l10n", "t"}, {"l10n"}}) {
        EXPECT_EQ(run(bad).code, 2) << bad.back();
    }
}

TEST_F(InspectL10n, TheTablesAreTheirSourceTextByteForByte) {
    // The command prints one object with a member for each table. Output that isn't JSON makes
    // parse() throw, which fails the test here.
    const Json printed = Json::parse(out({"l10n", "tables"}));
    for (const char* table : {"main", "shell", "tv"}) {
        SCOPED_TRACE(table);
        // Read from the source tree, so the test needs the tree it was built from at run time.
        std::ifstream file(test::sourceDir() / "src" / "core" / "l10n" / (std::string(table) + ".json"));
        const Json source = Json::parse(file);
        ASSERT_TRUE(printed.contains(table));
        EXPECT_EQ(printed[table], source);
        // Ordered JSON compares the order of rows and of languages as well.
        std::vector<std::string> keys;
        for (const auto& [key, row] : printed[table].items()) keys.push_back(key);
        // An assertion and not an expectation, because front() on an empty vector is undefined.
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.front(), source.begin().key());
    }
}

}  // namespace
}  // namespace harlix
