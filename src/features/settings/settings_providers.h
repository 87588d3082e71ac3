#pragma once

#include "core/providers/provider_container.h"
#include "core/state/selection.h"
#include "features/settings/settings_controller.h"

namespace harlix {

// The app's one settings controller, built on first use over the container's store. Watching it
// rebuilds on every new record; the providers below follow one field each.
extern ObjectProvider<SettingsController> settingsProvider;

// One field of the settings each: their listeners hear only of a change of that field.
extern ObjectProvider<Selection<bool>> simpleThemeProvider;
extern ObjectProvider<Selection<ThemeMode>> themeModeProvider;
extern ObjectProvider<Selection<AppAccent>> accentProvider;
extern ObjectProvider<Selection<DarkPalette>> darkPaletteProvider;

}  // namespace harlix
