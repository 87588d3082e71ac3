#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <vector>

#include "core/l10n/strings.h"
#include "features/speed/speed_state.h"

namespace harlix {

// The Persian (solar hijri) month and day of a Gregorian date, "month/day" without the year.
QString _jalali(const QDate& date);

// A record's time as the history shows it: the hour and minute, after the date unless it is
// today's (the Persian date with Persian texts, else month/day). Both times are local.
QString speedTimeText(const QDateTime& at, const QDateTime& now, bool persian);

// One row of the recent tests.
struct SpeedHistoryRow {
    QString title;
    QString time;
    QString down;
    QString up;
    QString ping;
    double bar = 0;  // of the row's width; 0: no bar
    bool operator==(const SpeedHistoryRow&) const = default;
};
std::vector<SpeedHistoryRow> speedHistoryRows(const Strings& strings, const std::vector<SpeedRecord>& records,
                                              const QDateTime& now);

}  // namespace harlix
