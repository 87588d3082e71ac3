#pragma once

#include "core/providers/provider_container.h"

#include <QCoro/QCoroTask>

namespace harlix {

// The one connect-or-disconnect action of the controls outside the server list (the tray's
// toggle item): disconnects through the connect gate while a tunnel is up, coming up or
// reconnecting; else connects the connect screen's current choice through the gate, and does
// nothing without one. Reads everything from the container at the moment of the call, which must
// outlive the action.
QCoro::Task<void> connectOrToggleWith(ProviderContainer* container);

}  // namespace harlix
