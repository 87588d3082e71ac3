/*
 * Writes dates as local text without a zone and reads them back through asDate, turning its
 * std::range_error into an empty result.
 */
#include "features/configs/stored_dates.h"

#include "vpn_core/model/proxy_profile.h"

#include <stdexcept>

namespace harlix {

QString storedDateText(const QDateTime& when) {
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

std::optional<QDateTime> readStoredDate(const Json& value) {
    try {
        return asDate(value);
    } catch (const std::range_error&) {
        return std::nullopt;
    }
}

}  // namespace harlix
