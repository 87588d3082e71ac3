#pragma once

#include "data/models/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace harlix {

// The stores' date text: local date and time without a zone, with milliseconds
// ("2024-05-06T07:08:09.010").
QString storedDateText(const QDateTime& when);

// A stored date read leniently: a string by the ISO-8601 reading (more fractional digits too),
// an integer as milliseconds since the Unix epoch in local time. Anything that does not read,
// out-of-range numbers included, gives none.
std::optional<QDateTime> readStoredDate(const Json& value);

}  // namespace harlix
