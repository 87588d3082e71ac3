// Checks over the shipped text tables: what a lookup of any key in any language can show.
#include "core/l10n/text_tables.h"

#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <string>

#include "core/l10n/text_format.h"

namespace harlix {
namespace {

using text_tables::Column;
using text_tables::kColumnCodes;
using text_tables::TextRow;
using text_tables::TextTable;

// A table with its name for failure messages and the number of rows it is expected to hold.
struct NamedTable {
    const char* name;
    const TextTable* table;
    // Written by hand, apart from the table's own rowCount, so that a row lost or added by
    // accident shows up.
    std::size_t rows;
};
// The tests that loop over tables go through this list. Adding or removing a row means changing
// its count here.
const NamedTable kTables[] = {
    {"main", &text_tables::kMainTable, 483},
    {"shell", &text_tables::kShellTable, 36},
    {"tv", &text_tables::kTvTable, 30},
};

// Gives a label such as "main / retry / fa" for failure messages. The column indexes kColumnCodes,
// so it must be a valid column number.
std::string where(const NamedTable& t, const TextRow& row, int column) {
    return std::string(t.name) + " / " + row.key + " / " + kColumnCodes[column];
}

// Rows that no language translates: language names each under its own name, and technical terms.
const QSet<QString> kSameEverywhere = {
    QStringLiteral("languageEnglish"), QStringLiteral("languagePersian"), QStringLiteral("cfgTabJson"),
    QStringLiteral("cfgFieldUuid"),    QStringLiteral("cfgFieldSni"),     QStringLiteral("cfgFieldAlpn"),
    QStringLiteral("cfgFieldSpiderX"), QStringLiteral("cfgFieldAlterId"), QStringLiteral("cfgWgMtu"),
    QStringLiteral("cfgWgDns"),        QStringLiteral("cfgSecAwg"),       QStringLiteral("cfgJsonSingbox"),
    QStringLiteral("fakednsToggle"),   QStringLiteral("mtuTitle"),
};

// Rows whose English is no prose, so a translation may keep it as it is.
const QSet<QString> kNotProse = {
    QStringLiteral("dnsAddressHint"),  // three resolver addresses
    QStringLiteral("gbAmount"),        // a count and a unit; Chinese keeps "GB"
};

// Counts the marks that fmt fills.
int placeholders(const QString& text) { return static_cast<int>(text.count(QStringLiteral("%s"))); }

// English is the reference for the other columns. fmt drops surplus arguments and leaves unfilled
// marks, so a translation with one %s too few would lose a value and one with too many would show
// "%s" to the user.
TEST(TextTablesTest, EveryRowHasEveryTextWithTheSamePlaceholders) {
    for (const NamedTable& t : kTables) {
        EXPECT_EQ(t.table->rowCount, t.rows) << t.name;
        // The TV table holds English and Persian, the first two columns; the other tables hold all
        // six. The inner loop stops at this count and so does not read a column the table lacks.
        EXPECT_EQ(t.table->languageCount, t.table == &text_tables::kTvTable ? 2 : 6) << t.name;
        for (const TextRow& row : t.table->all()) {
            const QString en = row.text(text_tables::en);
            for (int c = 0; c < t.table->languageCount; ++c) {
                SCOPED_TRACE(where(t, row, c));
                const QString text = row.text(static_cast<Column>(c));
                EXPECT_FALSE(text.trimmed().isEmpty()) << "missing or empty text";
                EXPECT_EQ(placeholders(text), placeholders(en)) << text.toStdString();
                // A lone percent sign, an Arabic percent sign or a spaced "% s" is a broken placeholder.
                EXPECT_EQ(text.count(u'%'), placeholders(text)) << text.toStdString();
                EXPECT_FALSE(text.contains(QChar(0x066A))) << text.toStdString();
                // Comparing two truth values checks both directions: updateAvailable must hold {v}
                // in each of its languages, and no other row may hold it.
                EXPECT_EQ(text.contains(QStringLiteral("{v}")), std::string(row.key) == "updateAvailable")
                    << text.toStdString();
                // This row ends in a blank on purpose; its exact ending is checked in a test of
                // its own below.
                if (std::string(row.key) != "noInternetPass") {
                    EXPECT_EQ(text, text.trimmed()) << "blank at an end: " << text.toStdString();
                }
                EXPECT_FALSE(text.contains(QStringLiteral("..."))) << "three dots for an ellipsis";
                // Numbers are ASCII digits in every language.
                static const QRegularExpression otherDigits(
                    QStringLiteral("[\\x{0660}-\\x{0669}\\x{06F0}-\\x{06F9}]"));
                // The ranges are the Arabic-Indic digits and their Persian forms. Numbers filled
                // in by fmt are ASCII, so other digits in a row would mix two styles in one line.
                EXPECT_FALSE(text.contains(otherDigits)) << text.toStdString();
            }
        }
    }
}

// TvStrings searches all three tables, so a key in two of them would hide one of its texts. Keys
// start with a small letter and hold ASCII letters and digits.
TEST(TextTablesTest, KeysAreIdentifiersInOneTableEach) {
    static const QRegularExpression identifier(QStringLiteral("^[a-z][A-Za-z0-9]*$"));
    // Kept across the table loop, so that a key repeated in another table is caught as well as one
    // repeated in its own.
    QSet<QString> seen;
    for (const NamedTable& t : kTables) {
        for (const TextRow& row : t.table->all()) {
            SCOPED_TRACE(std::string(t.name) + " / " + row.key);
            const QString key = QString::fromLatin1(row.key);
            EXPECT_TRUE(identifier.match(key).hasMatch());
            EXPECT_FALSE(seen.contains(key)) << "key in two tables or twice in one";
            seen.insert(key);
            // Compares addresses, not texts: the index has to return this very row. A row hidden
            // behind a duplicate key would fail here.
            EXPECT_EQ(t.table->find(key), &row) << "the index does not find its own row";
        }
    }
}

TEST(TextTablesTest, TheUpdateVersionAndTheTrailingBlank) {
    const TextRow* update = text_tables::kMainTable.find("updateAvailable");
    const TextRow* pass = text_tables::kMainTable.find("noInternetPass");
    // Ends the test before a missing row would be dereferenced in the loop.
    ASSERT_TRUE(update && pass);
    for (int c = 0; c < text_tables::kColumnCount; ++c) {
        SCOPED_TRACE(kColumnCodes[c]);
        // Exactly one mark; the check over all rows asks only whether it is there.
        EXPECT_EQ(update->text(static_cast<Column>(c)).count(QStringLiteral("{v}")), 1);
        EXPECT_TRUE(pass->text(static_cast<Column>(c)).endsWith(u' '));
        // Together with the line above, this asks for exactly one blank at the end.
        EXPECT_FALSE(pass->text(static_cast<Column>(c)).endsWith(QStringLiteral("  ")));
    }
}

TEST(TextTablesTest, TermsNoLanguageTranslatesAreTheSameEverywhere) {
    // These two rows name a language in its own words. Both keys are also in kSameEverywhere, so
    // the loop below extends the check from the English column to the other five.
    EXPECT_EQ(text_tables::kMainTable.find("languageEnglish")->text(text_tables::en),
              QStringLiteral("English"));
    EXPECT_EQ(text_tables::kMainTable.find("languagePersian")->text(text_tables::en),
              QString::fromUtf8("\u0641\u0627\u0631\u0633\u06CC"));
    for (const QString& key : kSameEverywhere) {
        const TextRow* row = text_tables::kMainTable.find(key);
        // A listed key without a row ends the test here, before the row is read.
        ASSERT_NE(row, nullptr) << key.toStdString();
        // Starts at 1 because column 0 is English, which the others are compared with.
        for (int c = 1; c < text_tables::kColumnCount; ++c)
            EXPECT_EQ(row->text(static_cast<Column>(c)), row->text(text_tables::en))
                << key.toStdString() << " / " << kColumnCodes[c];
    }
}

// Whether the text is written in the script of its language.
bool inScript(const QString& text, Column column) {
    // One letter of the right script is enough, so a Persian sentence with "DNS" in it passes and
    // one written wholly in Latin letters does not.
    for (QChar ch : text) {
        // The ranges below lie in the 16-bit part of Unicode, so looking at single UTF-16 units is
        // enough for them.
        const char16_t u = ch.unicode();
        if (column == text_tables::fa && u >= 0x0600 && u <= 0x06FF) return true;
        if (column == text_tables::ru && u >= 0x0400 && u <= 0x04FF) return true;
        // The two ranges are the main block of CJK ideographs and its Extension A.
        if (column == text_tables::zh && ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF)))
            return true;
    }
    // Also the answer for the columns without a range above; German and Spanish share the Latin
    // script with English and cannot be told from it this way.
    return false;
}

// Two checks work together: comparing with the English finds text that was copied, and the script
// check finds Latin text that merely differs from it. Rows listed as equal everywhere or as no
// prose are skipped, so a new technical term that stays untranslated has to be added to one of the
// two sets.
TEST(TextTablesTest, PersianRussianAndChineseProseIsTranslated) {
    for (const NamedTable& t : kTables) {
        for (const TextRow& row : t.table->all()) {
            const QString key = QString::fromLatin1(row.key);
            if (kSameEverywhere.contains(key) || kNotProse.contains(key)) continue;
            const QString en = row.text(text_tables::en);
            for (Column c : {text_tables::fa, text_tables::ru, text_tables::zh}) {
                // The TV table has no Russian or Chinese column, so only its Persian is checked.
                if (c >= t.table->languageCount) continue;
                SCOPED_TRACE(where(t, row, c));
                const QString text = row.text(c);
                EXPECT_NE(text, en) << "English prose left untranslated";
                EXPECT_TRUE(inScript(text, c)) << text.toStdString();
            }
        }
    }
}

TEST(TextTablesTest, PersianUsesPersianLetters) {
    // Arabic yeh and kaf look alike but break search and shaping beside Persian text.
    for (const NamedTable& t : kTables) {
        for (const TextRow& row : t.table->all()) {
            SCOPED_TRACE(std::string(t.name) + " / " + row.key);
            // All three tables have a Persian column, so no column check is needed here.
            const QString fa = row.text(text_tables::fa);
            EXPECT_FALSE(fa.contains(QChar(0x064A))) << "Arabic yeh: " << fa.toStdString();
            EXPECT_FALSE(fa.contains(QChar(0x0643))) << "Arabic kaf: " << fa.toStdString();
            // The zero-width non-joiner separates two letters inside a word without a visible gap;
            // a second one, or one next to a blank, adds nothing visible but makes equal-looking
            // texts differ.
            EXPECT_FALSE(fa.contains(QStringLiteral("\u200C\u200C"))) << "doubled non-joiner";
            EXPECT_FALSE(fa.contains(QStringLiteral(" \u200C")) || fa.contains(QStringLiteral("\u200C ")))
                << "non-joiner beside a blank";
        }
    }
}

// fmt fills marks by position and a translation cannot swap them. A row that names the group
// before the count would put the 7 between the guillemets and the name where the number belongs.
TEST(TextTablesTest, CountsComeFirstInEveryLanguage) {
    for (int c = 0; c < text_tables::kColumnCount; ++c) {
        SCOPED_TRACE(kColumnCodes[c]);
        const Column column = static_cast<Column>(c);
        const QString added = fmt(text_tables::kMainTable.find("addedToGroup")->text(column), 7, "Work");
        // The name stands in guillemets, either way round.
        bool quoted = false;
        for (const char* pair : {"«Work»", "»Work«"})
            quoted = quoted || added.contains(QString::fromUtf8(pair));
        EXPECT_TRUE(quoted) << added.toStdString();
        EXPECT_LT(added.indexOf(u'7'), added.indexOf(QStringLiteral("Work"))) << added.toStdString();
        // Two different digits make it possible to tell the two counts apart in the finished text.
        const QString restored = fmt(text_tables::kMainTable.find("restoreDone")->text(column), 7, 9);
        EXPECT_LT(restored.indexOf(u'7'), restored.indexOf(u'9')) << restored.toStdString();
    }
}

// A lookup without a row returns the key, so a missing one would show users a word such as
// connectFailedCause. The list is kept by hand and has to grow with the keys that the error code
// looks up.
TEST(TextTablesTest, EveryKeyTheCodeLooksUpHasARow) {
    const char* const keys[] = {
        // resolveVpnError's known error keys and its fallbacks
        "openVpnNoAnswer", "errSingboxNotFound", "errCoreLaunchFailed", "errNeedsAdmin", "errAuthCancelled",
        "errVpnPermissionDenied", "errCouldNotConnect", "invalidConfig", "connectFailed", "xhttpUnsupported",
        "openVpnUnsupported", "openVpnNeedsInstaller", "errServiceUnavailable", "errTunAdapterFailed",
        "openVpnNeedsCredentials", "openVpnBadProfile", "openVpnAuthFailed", "errOpenAppToConnect",
        "statusError", "connectFailedCause",
        // the causes and resolvePingError's frame
        "pingFailedCause", "pingCauseTimeout", "pingCauseDns", "pingCauseRefused", "pingCauseTls",
        "pingCauseClosed", "pingCauseNetwork", "pingCauseUnreachable", "pingCauseStalled",
        "pingCauseNotMeasurable"};
    for (const char* key : keys) EXPECT_NE(text_tables::kMainTable.find(key), nullptr) << key;
}

// A hit needs the whole key, letter for letter. The misses include a shorter and a longer text,
// another case and a trailing line break, each tried on all three tables.
TEST(TextTablesTest, TheIndexFindsNothingThatIsNoKey) {
    const char* const misses[] = {"", "Retry", "retr", "retryy", "retry\n", "navsettings", "sendTvTitle "};
    for (const char* miss : misses) {
        SCOPED_TRACE(miss);
        for (const NamedTable& t : kTables) EXPECT_EQ(t.table->find(miss), nullptr) << t.name;
    }
    // Letters outside ASCII must miss as well, also when the text is as long as a real key, as
    // here.
    EXPECT_EQ(text_tables::kMainTable.find(u"retr\u00F6"), nullptr);
    EXPECT_EQ(text_tables::kMainTable.find(QString::fromUtf8("r\u00E9try")), nullptr);
    // The same key found through two other argument types shows that the misses above come from
    // the text and not from its type.
    EXPECT_NE(text_tables::kMainTable.find(QLatin1StringView("retry")), nullptr);
    EXPECT_NE(text_tables::kMainTable.find(u"retry"), nullptr);
}

}  // namespace
}  // namespace harlix
