/*
 * Turns speed test records into rows of ready-made display text. The records are walked twice,
 * first for the fastest download and then to build a row each; the time text of a row falls back
 * on the Persian calendar conversion only for Persian texts on another day. Nothing is kept
 * between calls, and the rows stay in the records' order.
 */
#include "features/speed/screen/speed_history.h"

#include <algorithm>

#include "features/speed/screen/speed_views.h"

namespace harlix {

QString _jalali(const QDate& date) {
    static constexpr int kGregorian[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    static constexpr int kPersian[] = {31, 31, 31, 31, 31, 31, 30, 30, 30, 30, 30};
    const long long gy = date.year() - 1600;
    const long long gd = date.day() - 1;
    long long days = 365 * gy + (gy + 3) / 4 - (gy + 99) / 100 + (gy + 399) / 400;
    const int year = date.year();
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    for (int m = 0; m < date.month() - 1; ++m) days += kGregorian[m];
    if (date.month() > 2 && leap) days += 1;
    days += gd;
    // Days since 1 January 1600, shifted to start at a Persian new year. 20 March 2024 is day
    // 154942: 154863 here, 10227 after the 33-year cycle of 12053 days, 0 after the 4-year one of
    // 1461, so the text is 1/1.
    long long j = days - 79;
    // % keeps the sign in C++, and 1 January 1600 gives -79; the second step makes it positive.
    j = ((j % 12053) + 12053) % 12053;
    j %= 1461;
    // The first year of a four-year group has days 0 to 365; day 366 is day 0 of the next year.
    if (j >= 366) j = (j - 1) % 365;
    int month = 0;
    while (month < 11 && j >= kPersian[month]) {
        j -= kPersian[month];
        ++month;
    }
    return QString::number(month + 1) + QLatin1Char('/') + QString::number(j + 1);
}

QString speedTimeText(const QDateTime& at, const QDateTime& now, bool persian) {
    QString date;
    if (at.date() != now.date()) {
        date = (persian ? _jalali(at.date())
                        : QString::number(at.date().month()) + QLatin1Char('/') +
                              QString::number(at.date().day())) +
               QLatin1Char(' ');
    }
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return date + two(at.time().hour()) + QLatin1Char(':') + two(at.time().minute());
}

std::vector<SpeedHistoryRow> speedHistoryRows(const Strings& strings, const std::vector<SpeedRecord>& records,
                                              const QDateTime& now) {
    double maxDown = 0;
    for (const SpeedRecord& r : records) maxDown = std::max(maxDown, r.down.value_or(0));
    std::vector<SpeedHistoryRow> rows;
    for (const SpeedRecord& r : records) {
        SpeedHistoryRow row;
        if (r.path == SpeedPath::direct)
            row.title = strings.t("speedDirectShort");
        else if (r.server && !r.server->isEmpty())
            row.title = *r.server;
        else
            row.title = QStringLiteral("VPN");
        // Both times go to local time first, since speedTimeText() compares their calendar days.
        row.time = speedTimeText(r.at.toLocalTime(), now.toLocalTime(), strings.isFa());
        const QString dash = QStringLiteral("\u2014");
        row.down = r.down ? speedMbps(r.down) : dash;
        row.up = r.up ? speedMbps(r.up) : dash;
        row.ping = r.ping ? QString::number(*r.ping) : dash;
        // Downloads of 50 and 200 give bars of 0.25 and 1; a missing or zero download keeps 0.
        if (r.down.value_or(0) > 0 && maxDown > 0) row.bar = std::clamp(*r.down / maxDown, 0.0, 1.0);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace harlix
