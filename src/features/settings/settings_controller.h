#pragma once

#include "data/models/json.h"

#include <QString>

namespace harlix {

// The ping time-out of the settings in whole seconds: a value that is no number gives 6, a number
// is rounded (halves away from zero) and held within 2 to 20.
int clampPingTimeout(const Json& value);

// Hands the settings' ping time-out to every measurement at once: the WebSocket probe, the direct
// TCP connects and the measuring engine always share one value.
void applyPingTimeout(const Json& seconds);

// Hands the settings' tunnel DNS to the measuring engine; a blank text keeps the one it has.
void applyPingDns(const QString& server);

}  // namespace harlix
