#pragma once

#include "core/providers/provider_container.h"
#include "features/connect/connect_gate.h"
#include "features/connect/selected_connect.h"
#include "features/vpn/vpn_runtime.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace harlix {

// What the dock reads and calls, each at the moment it needs it.
struct DockReads {
    std::function<VpnRuntime()> runtime;
    std::shared_ptr<ConnectGate> gate;
    std::function<std::optional<SelectedConnect>()> choice;
    // Stores the last selection; not awaited.
    std::function<void(QString key, QString groupId)> storeSelection;
    // Nothing to connect: brings the connect page and asks it for the add sheet.
    std::function<void()> askForAddSheet;
    // A notice by its text key, shown as an error.
    std::function<void(QString key)> notice;
};

// The container's connection, gate, choice, settings and notices.
DockReads dockReadsOf(ProviderContainer& container);

// The one connect-or-disconnect action of the controls outside the server list (the tray's
// toggle item, the landscape column's orb): disconnects through the connect gate while a tunnel is
// up, coming up or reconnecting, or while a connect is still dialled during a stop; else connects
// the connect screen's current choice, or asks for the add sheet without one. An automatic choice
// without candidates is refused with a notice: it is never dialled as a link.
QCoro::Task<void> connectOrToggleWith(DockReads read);
// The same over a container, which must outlive the action.
QCoro::Task<void> connectOrToggleWith(ProviderContainer* container);
QCoro::Task<void> connectOrToggle(ProviderContainer& container);

}  // namespace harlix
