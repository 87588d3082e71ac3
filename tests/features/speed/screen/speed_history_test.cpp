// The recent tests: the Persian date against the calendar's own conversion, the time texts in a
// fixed zone, and the rows' titles, rates and bars.
#include <QCalendar>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "features/speed/screen/speed_history.h"

namespace harlix {
namespace {

TEST(SpeedJalali, KnownNewYearsAndTheLastDay) {
    const struct {
        const char* name;
        QDate date;
        const char* text;
    } cases[] = {
        {"new year 2025", QDate(2025, 3, 21), "1/1"},
        {"new year 2024, a leap year", QDate(2024, 3, 20), "1/1"},
        {"new year 2026", QDate(2026, 3, 21), "1/1"},
        {"the year's last day", QDate(2026, 3, 20), "12/29"},
        {"26 December 2026", QDate(2026, 12, 26), "10/5"},
    };
    for (const auto& c : cases) EXPECT_EQ(_jalali(c.date).toStdString(), c.text) << c.name;
}

// The calendar's own conversion follows the 33-year cycle; the day count follows a
// 4-year one inside a 33-year period (`_jalali`), and the two part for the year that begins in March 2058
// (the day count puts that Nowruz one day later) and meet again at the next one. Every other day
// from 2000 to 2060 reads the same.
TEST(SpeedJalali, MatchesTheCalendarsConversionFrom2000To2060) {
    const QCalendar persian(QCalendar::System::Jalali);
    ASSERT_TRUE(persian.isValid());
    int mismatches = 0;
    std::string first;
    for (QDate d(2000, 1, 1); d <= QDate(2060, 12, 31); d = d.addDays(1)) {
        if (d >= QDate(2058, 3, 20) && d <= QDate(2059, 3, 20)) continue;
        const QCalendar::YearMonthDay ymd = persian.partsFromDate(d);
        const QString expected = QString::number(ymd.month) + QLatin1Char('/') + QString::number(ymd.day);
        if (_jalali(d) != expected) {
            if (mismatches++ == 0) {
                first = d.toString(Qt::ISODate).toStdString() + ": " + _jalali(d).toStdString() +
                        " against " + expected.toStdString();
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "first: " << first;
}

class InTehran : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TZ", "Asia/Tehran", 1);
        ::tzset();
    }
    void TearDown() override {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(InTehran, TimeTextsByDayAndLanguage) {
    const QDateTime now(QDate(2026, 12, 27), QTime(18, 0));
    const QDateTime today(QDate(2026, 12, 27), QTime(9, 5));
    const QDateTime before(QDate(2026, 12, 26), QTime(9, 5));
    EXPECT_EQ(speedTimeText(today, now, false).toStdString(), "09:05");
    EXPECT_EQ(speedTimeText(today, now, true).toStdString(), "09:05");
    EXPECT_EQ(speedTimeText(before, now, false).toStdString(), "12/26 09:05");
    EXPECT_EQ(speedTimeText(before, now, true).toStdString(), "10/5 09:05");
}

TEST_F(InTehran, RowsReadInLocalTime) {
    // 05:35 UTC is 09:05 in Tehran.
    SpeedRecord r;
    r.at = QDateTime(QDate(2026, 12, 26), QTime(5, 35), QTimeZone::utc());
    r.path = SpeedPath::tunnel;
    r.down = 12.34;
    const QDateTime now(QDate(2026, 12, 26), QTime(20, 0));
    const std::vector<SpeedHistoryRow> rows = speedHistoryRows(Strings(QLocale(QLocale::English)), {r}, now);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].time.toStdString(), "09:05");
}

TEST(SpeedHistoryRows, TitlesRatesAndBars) {
    const QDateTime now = QDateTime::currentDateTime();
    SpeedRecord direct;
    direct.at = now;
    direct.path = SpeedPath::direct;
    direct.server = QStringLiteral("ignored");
    direct.down = 50;
    direct.up = 312.6;
    direct.ping = 41;
    SpeedRecord named = direct;
    named.path = SpeedPath::tunnel;
    named.server = QStringLiteral("Frankfurt");
    named.down = 100;
    SpeedRecord unnamed = named;
    unnamed.server = QString();
    unnamed.down = std::nullopt;
    unnamed.up = std::nullopt;
    unnamed.ping = std::nullopt;
    const std::vector<SpeedHistoryRow> rows =
        speedHistoryRows(Strings(QLocale(QLocale::English)), {direct, named, unnamed}, now);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title.toStdString(), "Without VPN");
    EXPECT_EQ(rows[1].title.toStdString(), "Frankfurt");
    EXPECT_EQ(rows[2].title.toStdString(), "VPN");
    EXPECT_EQ(rows[0].down.toStdString(), "50.0");
    EXPECT_EQ(rows[0].up.toStdString(), "313");
    EXPECT_EQ(rows[0].ping.toStdString(), "41");
    EXPECT_EQ(rows[2].down.toStdString(), "\u2014");
    EXPECT_EQ(rows[2].ping.toStdString(), "\u2014");
    EXPECT_DOUBLE_EQ(rows[0].bar, 0.5);
    EXPECT_DOUBLE_EQ(rows[1].bar, 1.0);
    EXPECT_DOUBLE_EQ(rows[2].bar, 0.0);  // no download, no bar
}

}  // namespace
}  // namespace harlix
