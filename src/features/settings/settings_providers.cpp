/*
 * Builds the settings controller and the narrower views of its record that let a listener follow
 * one field. The views get the controller through settingsProvider, so asking for a field first
 * also creates the controller and starts its load. Each builder ties its object's changed signal
 * to its provider with notifyWhen, which is how watchers hear of an edit.
 */
#include "features/settings/settings_providers.h"

#include "core/providers/providers.h"

namespace harlix {

namespace {
template <typename Field>
ObjectProvider<Selection<Field>> selecting(const char* name, Field AppSettings::*field) {
    return ObjectProvider<Selection<Field>>(name, [field](ProviderRef& ref) {
        // Uses read, not watch: the selection outlives single records and filters them itself,
        // while watching the controller would rebuild it on every edit.
        auto selection = std::make_shared<Selection<Field>>(
            ref.read(settingsProvider), [field](const AppSettings& s) { return s.*field; });
        ref.notifyWhen(selection.get(), &NotifierBase::changed);
        return selection;
    });
}
}  // namespace

ObjectProvider<SettingsController> settingsProvider("settingsProvider", [](ProviderRef& ref) {
    // The store is held, not looked up later: a load still under way may end after the container.
    std::shared_ptr<AppStorage> storage = ref.read(appStorageProvider);
    auto controller = SettingsController::create([storage] { return storage; });
    ref.notifyWhen(controller.get(), &NotifierBase::changed);
    return controller;
});

ObjectProvider<Selection<bool>> simpleThemeProvider =
    selecting("simpleThemeProvider", &AppSettings::simpleTheme);
ObjectProvider<Selection<ThemeMode>> themeModeProvider =
    selecting("themeModeProvider", &AppSettings::themeMode);
ObjectProvider<Selection<AppAccent>> accentProvider = selecting("accentProvider", &AppSettings::accent);
ObjectProvider<Selection<DarkPalette>> darkPaletteProvider =
    selecting("darkPaletteProvider", &AppSettings::darkPalette);

}  // namespace harlix
