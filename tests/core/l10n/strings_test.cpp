/*
 * Checks the way from a language setting to a displayed text. resolveLocale turns the chosen
 * AppLanguage and the platform's locale into one of six languages, Strings maps a locale to a
 * table column and reads the main table, L10nX wraps it, and TvStrings also reads the shell and TV
 * tables. Most expected texts are taken straight from the tables, so they follow a rewording; a
 * few English literals tie the lookups to real wording.
 */
#include "core/l10n/strings.h"

#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include "core/l10n/app_language.h"
#include "core/l10n/app_locale.h"
#include "core/l10n/text_tables.h"

namespace harlix {
namespace {

using text_tables::Column;

// The key must have a row in the main table: find gives null on a miss, and its result is used at
// once.
QString mainText(const char* key, Column column) { return text_tables::kMainTable.find(key)->text(column); }

// The language alone picks the column; region and script do not matter, so zh_Hant_TW reads the
// same Chinese column as any other Chinese locale would by its language. French, Hebrew and the C
// locale have no column and read English.
TEST(StringsTest, ReadsTheColumnOfTheLocalesLanguage) {
    struct Case {
        const char* name;
        const char* locale;
        Column column;
    };
    const Case cases[] = {
        {"Persian", "fa", text_tables::fa},
        {"Persian of Iran", "fa_IR", text_tables::fa},
        {"Russian with a region", "ru_RU", text_tables::ru},
        {"Chinese in traditional script", "zh_Hant_TW", text_tables::zh},
        {"German of Austria", "de_AT", text_tables::de},
        {"Spanish of Mexico", "es_MX", text_tables::es},
        {"English of Britain", "en_GB", text_tables::en},
        {"French has no column", "fr_FR", text_tables::en},
        {"Hebrew by its deprecated code", "iw", text_tables::en},
        {"the C locale", "C", text_tables::en},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Strings strings{QLocale(QString::fromLatin1(c.locale))};
        EXPECT_EQ(strings.column(), c.column);
        // isFa has to agree with the column in both directions, so it is compared for the other
        // languages too.
        EXPECT_EQ(strings.isFa(), c.column == text_tables::fa);
        EXPECT_EQ(strings.t("retry"), mainText("retry", c.column));
        // The same lookup with a UTF-16 key, where the line above passes a narrow one.
        EXPECT_EQ(strings.t(u"connectFailedCause"), mainText("connectFailedCause", c.column));
    }
}

// A missed lookup shows its key unchanged. Matching is exact, without trimming or case folding, so
// "retry " and "Retry" miss. navSettings and sendTvTitle do have rows, but in the shell and TV
// tables, which Strings does not read.
TEST(StringsTest, GivesTheKeyItselfWhenNoRowHoldsIt) {
    const char* const keys[] = {"noSuchKey", "Retry", "retry ", "", "navSettings", "sendTvTitle", "ретry"};
    for (const char* locale : {"en", "fa", "ru", "zh", "de", "es"}) {
        const Strings strings{QLocale(QString::fromLatin1(locale))};
        for (const char* key : keys) {
            // Starting from a std::string makes the plus signs join text; two bare char pointers
            // cannot be added.
            SCOPED_TRACE(std::string(locale) + " / " + key);
            // One key mixes Cyrillic and Latin letters, so the keys are decoded as UTF-8 on both
            // sides.
            EXPECT_EQ(strings.t(QString::fromUtf8(key)), QString::fromUtf8(key));
        }
    }
}

TEST(StringsTest, EnglishTextsAreTheTablesOwn) {
    const Strings en{QLocale(QLocale::English)};
    EXPECT_EQ(en.t("retry"), QStringLiteral("Try again"));
    EXPECT_EQ(en.t("betterServer"), QString::fromUtf8("\u26A1 A better server"));
    // The apostrophe is the curly U+2019; a straight one in the row would not match.
    EXPECT_TRUE(en.t("xhttpUnsupported").contains(QString::fromUtf8("core can\u2019t connect")));
    // The blank at the end belongs to the text, so a lookup that trimmed its result would fail
    // here.
    EXPECT_EQ(en.t("noInternetPass"), QString::fromUtf8("No internet gets through \u00B7 "));
}

TEST(StringsTest, L10nXLooksUpInTheContextsLocale) {
    const L10nX fa{QLocale(QLocale::Persian)};
    EXPECT_TRUE(fa.l10n().isFa());
    EXPECT_EQ(fa.tr("retry"), mainText("retry", text_tables::fa));
    // Tells a real Persian lookup from a fallback to English, which the comparison with the table
    // would not show if both columns held the same text.
    EXPECT_NE(fa.tr("retry"), QStringLiteral("Try again"));
    EXPECT_EQ(L10nX{QLocale(QLocale::French)}.tr("retry"), QStringLiteral("Try again"));
}

// Keys are unique across the three tables, as the table tests check, so a lookup ends in the one
// table that holds the key. A key without a row comes back as it is, just as with Strings.
TEST(TvStringsTest, LooksInTheShellTableThenTheTvTableThenTheMainTable) {
    struct Case {
        const char* name;
        const char* key;
        const text_tables::TextTable* table;  // null: the key itself
        // Marks rows of the table with two languages, for which the expected column has to be
        // worked out.
        bool tvTable;
    };
    const Case cases[] = {
        {"shell row", "navSettings", &text_tables::kShellTable, false},
        {"TV row", "sendTvTitle", &text_tables::kTvTable, true},
        {"main row", "retry", &text_tables::kMainTable, false},
        {"no row", "shellNothing", nullptr, false},
    };
    for (Column column : {text_tables::en, text_tables::fa, text_tables::ru, text_tables::zh, text_tables::de,
                          text_tables::es}) {
        // The column's code serves as the platform's locale, so the code list and the resolver
        // must agree: "de" has to lead back to the German column.
        const QLocale locale = resolveLocale(AppLanguage::system,
                                             QLocale(QString::fromLatin1(text_tables::kColumnCodes[column])));
        const TvStrings tv{locale};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + text_tables::kColumnCodes[column]);
            QString expected = QString::fromLatin1(c.key);
            if (c.table) {
                // The TV table has English and Persian only; the other four show its English.
                const Column shown = c.tvTable && column != text_tables::fa ? text_tables::en : column;
                // For sendTvTitle, Russian takes the English column and Persian its own; a shell
                // or main row takes the column of the loop in all six languages.
                expected = c.table->find(c.key)->text(shown);
            }
            EXPECT_EQ(tv.tvT(c.key), expected);
        }
    }
    // The loop computes its expectation from the tables; these literals state the English fallback
    // outright.
    EXPECT_EQ(TvStrings{QLocale(QLocale::Russian)}.tvT("sendTvTitle"), QStringLiteral("Send to TV"));
    EXPECT_EQ(TvStrings{QLocale(QLocale::German)}.tvT("sendTvTitle"), QStringLiteral("Send to TV"));
    EXPECT_EQ(TvStrings{QLocale(QLocale::Spanish)}.tvT("sendTvTitle"), QStringLiteral("Send to TV"));
    EXPECT_NE(TvStrings{QLocale(QLocale::Persian)}.tvT("sendTvTitle"), QStringLiteral("Send to TV"));
    // The shell table has a Chinese column, so the English fallback of the TV table must not
    // spread to it.
    EXPECT_NE(TvStrings{QLocale(QLocale::Chinese)}.tvT("navSettings"), QStringLiteral("Settings"));
}

// With AppLanguage::system the platform's language is kept if it is one of the six and becomes
// English otherwise. An explicit choice wins over the platform: Persian chosen on ru_RU gives
// Persian.
TEST(ResolveLocaleTest, GivesOneOfTheSixLanguagesAlone) {
    struct Case {
        const char* name;
        AppLanguage language;
        const char* platform;
        QLocale::Language expected;
    };
    const Case cases[] = {
        {"system in Russian of Russia", AppLanguage::system, "ru_RU", QLocale::Russian},
        {"system in Russian of Ukraine", AppLanguage::system, "ru_UA", QLocale::Russian},
        {"system in traditional Chinese", AppLanguage::system, "zh_Hant_TW", QLocale::Chinese},
        {"system in Persian", AppLanguage::system, "fa_IR", QLocale::Persian},
        {"system in Spanish of Argentina", AppLanguage::system, "es_AR", QLocale::Spanish},
        {"system in German", AppLanguage::system, "de_DE", QLocale::German},
        {"system in French", AppLanguage::system, "fr_FR", QLocale::English},
        {"system in British English", AppLanguage::system, "en_GB", QLocale::English},
        {"system in the C locale", AppLanguage::system, "C", QLocale::English},
        {"Persian chosen on a Russian platform", AppLanguage::fa, "ru_RU", QLocale::Persian},
        {"English chosen on a Persian platform", AppLanguage::en, "fa_IR", QLocale::English},
        {"Chinese chosen", AppLanguage::zh, "en_US", QLocale::Chinese},
        {"German chosen", AppLanguage::de, "en_US", QLocale::German},
        {"Spanish chosen", AppLanguage::es, "en_US", QLocale::Spanish},
        {"Russian chosen", AppLanguage::ru, "en_US", QLocale::Russian},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QLocale platform(QString::fromLatin1(c.platform));
        const QLocale resolved = resolveLocale(c.language, platform);
        EXPECT_EQ(resolved.language(), c.expected);
        // The language's own default, never the platform's region or script.
        const QLocale alone(c.expected);
        // For ru_UA the territory must be the one QLocale gives for Russian by itself, so passing
        // the platform's locale through would fail. The script check does the same for zh_Hant_TW.
        EXPECT_EQ(resolved.territory(), alone.territory());
        EXPECT_EQ(resolved.script(), alone.script());
        EXPECT_EQ(resolved.textDirection(),
                  c.expected == QLocale::Persian ? Qt::RightToLeft : Qt::LeftToRight);
    }
}

// Names are matched exactly and go both ways between text and member. The names array needs an
// entry for each element of kAppLanguages, whose size ends the loop.
TEST(AppLanguageTest, ReadsAndWritesMemberNamesInDeclarationOrder) {
    const char* const names[] = {"system", "en", "fa", "ru", "zh", "de", "es"};
    for (std::size_t i = 0; i < kAppLanguages.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // A member's value equals its place in kAppLanguages, so inserting or moving a member in
        // one of the two alone fails here.
        EXPECT_EQ(static_cast<std::size_t>(kAppLanguages[i]), i);
        EXPECT_EQ(memberName(kAppLanguages[i]), QString::fromLatin1(names[i]));
        EXPECT_EQ(appLanguageFromName(QString::fromLatin1(names[i])), kAppLanguages[i]);
    }
    // Wrong case and full locale names are refused with nullopt, not mapped to system, so the
    // caller can tell an unknown name from a chosen one.
    for (const char* bad : {"fr", "FA", "System", "", "en_US"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(appLanguageFromName(QString::fromLatin1(bad)), std::nullopt);
    }
}

}  // namespace
}  // namespace harlix
