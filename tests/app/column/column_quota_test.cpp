// The quota bar of the chosen group: what is left, its colour, the ended text and the labels.
#include <gtest/gtest.h>

#include <string>

#include "app/column/column_quota.h"
#include "design/shell/shell_text.h"

namespace harlix {
namespace {

// The colour is compared by its token's name, so the test does not depend on the theme's values.
struct QuotaCase {
    const char* name;
    std::optional<double> used;
    std::optional<QString> ended;
    double fill;
    const char* color;
    const char* endedText;  // "" for none
};

// The fill is what is left, 1 - used, held within 0 to 1: used 1.4 gives 0 and -0.2 gives 1. The
// colour goes by the used share, with each limit belonging to the worse side. An end reason forces
// the bad colour but leaves the fill alone, so 0.1 used and ended still fills 0.9.
TEST(ColumnQuota, FillColourAndEnd) {
    const QuotaCase cases[] = {
        {"half used", 0.5, std::nullopt, 0.5, "successTone", ""},
        {"just below the warning", 0.7999, std::nullopt, 1 - 0.7999, "successTone", ""},
        {"warning from 0.8", 0.8, std::nullopt, 0.2, "warningTone", ""},
        {"bad from 0.95", 0.95, std::nullopt, 0.05, "pingBad", ""},
        {"above 1 fills nothing", 1.4, std::nullopt, 0, "pingBad", ""},
        {"below 0 fills all", -0.2, std::nullopt, 1, "successTone", ""},
        {"ended by quota whatever the fraction", 0.1, QStringLiteral("quota"), 0.9, "pingBad",
         "Ended · Traffic finished"},
        {"expired", 0.3, QStringLiteral("expired"), 0.7, "pingBad", "Ended · Expired"},
    };
    const Strings en(QLocale(QLocale::English));
    for (const QuotaCase& c : cases) {
        ConfigGroup g;
        g.name = QStringLiteral("Work");
        g.usedFraction = c.used;
        g.endedReason = c.ended;
        const std::optional<ColumnQuota> q = columnQuota(en, g);
        ASSERT_TRUE(q) << c.name;
        // 1 - 0.8 is not exactly 0.2 in binary, hence the tolerance.
        EXPECT_NEAR(q->fill, c.fill, 1e-9) << c.name;
        EXPECT_EQ(q->color.name.toStdString(), c.color) << c.name;
        EXPECT_EQ(q->ended.value_or(QString()).toStdString(), c.endedText) << c.name;
    }
}

// A remaining label alone does not make a bar, since the fill needs a fraction.
TEST(ColumnQuota, NoBarWithoutAFractionOrAGroup) {
    const Strings en(QLocale(QLocale::English));
    ConfigGroup g;
    g.name = QStringLiteral("Home");
    g.remainingLabel = QStringLiteral("3 GB");
    EXPECT_FALSE(columnQuota(en, g));
    EXPECT_FALSE(columnQuota(en, std::nullopt));
}

// Persian digits and the Persian decimal sign are turned into Latin ones, so "۱۲٫۵ GB" is read as
// "12.5 GB", while words such as "روز" stay as they are.
TEST(ColumnQuota, PersianLabelsKeepLatinDigitsInALeftToRightRun) {
    const Strings fa(QLocale(QLocale::Persian));
    ConfigGroup g;
    g.name = QStringLiteral("کار");
    g.usedFraction = 0.25;
    g.remainingLabel = QStringLiteral("۱۲٫۵ GB");
    g.subtitle = QStringLiteral("۳۰ روز");
    const std::optional<ColumnQuota> q = columnQuota(fa, g);
    ASSERT_TRUE(q);
    ASSERT_TRUE(q->left);
    // Looks for the run inside the text, as the label may put words around the amount.
    EXPECT_TRUE(q->left->contains(ltrRun(QStringLiteral("12.5 GB")))) << q->left->toStdString();
    // U+2066 is the left-to-right isolate; it keeps the number and its unit in order within
    // right-to-left text.
    EXPECT_NE(q->left->indexOf(QChar(0x2066)), -1);
    // An exact comparison, so the subtitle has its digits changed but gets no isolate marks.
    EXPECT_EQ(q->subtitle.value_or(QString()).toStdString(), "30 روز");
    EXPECT_NEAR(q->fill, 0.75, 1e-9);
}

}  // namespace
}  // namespace harlix
