#pragma once

#include "core/providers/provider_container.h"

#include <QString>

#include <optional>

namespace harlix {

// The portrait dashboard's tabs, in their order.
enum class NavTab { home, subs, configs, logs, settings, speed };

QString navTabName(NavTab tab);
std::optional<NavTab> navTabNamed(const QString& name);

// The dashboard's current tab, app-wide; starts on home.
extern StateProvider<NavTab> dashboardTabProvider;

// A request to open the connect screen's add sheet: set by the onboarding's finish and the connect
// dock, cleared by the connect screen when it opens the sheet.
extern StateProvider<bool> openAddSheetOnHomeProvider;

}  // namespace harlix
