#pragma once

#include "features/vpn/connect/action_context.h"
#include "features/vpn/connect/action_prompts.h"
#include "features/vpn/connect/batch_actions.h"
#include "features/vpn/connect/group_actions.h"
#include "features/vpn/connect/row_actions.h"
#include "features/vpn/connect/update_runs.h"

#include "core/providers/provider_container.h"

#include <memory>

namespace harlix {

// The connect screen's row, group and batch actions over one screen, sharing one context.
struct ConnectActions {
    ActionContextPtr context;
    std::shared_ptr<ActionPrompts> prompts;
    std::shared_ptr<BatchActions> batch;
    std::shared_ptr<RowActions> rows;
    std::shared_ptr<GroupActions> groups;
    std::shared_ptr<UpdateRuns> updates;

    static ConnectActions make(ConnectScreenState* screen, ActionParts parts);

    // The selection bar's "manage": the one selected row's sheet.
    QCoro::Task<void> openSingleSelectionMenu();
    // Every bar button, "manage" included.
    QCoro::Task<void> runBarButton(QString key);
};

// The app's parts over a container, the dialogs still to be handed in.
ActionParts actionPartsOf(ProviderContainer& container);

// The app's URL launcher: the desktop's handler (xdg-open on Linux). False when nothing took it.
bool openUrlOnDesktop(const QUrl& url);

}  // namespace harlix
