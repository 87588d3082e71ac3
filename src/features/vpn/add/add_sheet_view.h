#pragma once

#include "features/vpn/add/add_sheet_state.h"
#include "features/vpn/connect/connect_screen_state.h"

#include <QPointer>
#include <QQuickItem>

namespace harlix {

// Shows the add sheet over the window of `context`: the bottom sheet, or the desktop dialog when
// `options.asDialog`; completes once it has gone, however it went (an add, Cancel, Escape, a tap
// outside, its window). The state is disposed then; nothing it started touches the sheet after.
// Completes at once when `context` is in no window.
QCoro::Task<void> showAddSheet(QPointer<QQuickItem> context, AddSheetParts parts, AddSheetOptions options);

// The connect screen's way to the sheet: over the screen's item, on the app's stores, with the
// app's presenter.
QCoro::Task<void> showAddSheetFromScreen(ProviderContainer& container, AddSheetRequest request);

}  // namespace harlix
