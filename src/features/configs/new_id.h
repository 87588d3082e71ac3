#pragma once

#include <QString>

namespace harlix {

// Identifiers of subscriptions, imported configurations and import groups: the present time in
// microseconds since the Unix epoch, then a random number below 2^32, both in base 36 (0-9, a-z)
// without separator or padding.
QString newId();

}  // namespace harlix
