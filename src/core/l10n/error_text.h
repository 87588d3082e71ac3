#pragma once

#include <QString>
#include <QStringView>

#include <optional>

#include "core/l10n/strings.h"

namespace harlix {

// One readable line for the connection's error: a message key's text, or for a raw error text
// its network cause ("Couldn't connect · timed out"), else the general failure.
QString resolveVpnError(const Strings& strings, const std::optional<QString>& error);

// One readable line for a failed latency measurement: always "Ping failed · " and a cause, never
// the raw error text.
QString resolvePingError(const Strings& strings, QStringView error);

// The cause key of a network failure in a lower-cased error text, or none; time-outs are tested
// first, so a TLS time-out reads as a time-out.
std::optional<QString> _netCauseKey(QStringView lowered);

}  // namespace harlix
