#pragma once

#include <QLocale>

#include "core/state/dark_palette.h"
#include "features/settings/app_settings.h"

namespace harlix {

// The look the root view puts in force for the settings: dark for every theme mode but light
// (the app never follows the system's choice); the dark palette only applies to the dark look.
struct RootLook {
    bool dark = true;
    AppAccent accent = AppAccent::violet;
    DarkPalette palette = DarkPalette::classic;
    bool simpleTheme = false;
    bool operator==(const RootLook&) const = default;
};
RootLook rootLookFor(ThemeMode mode, AppAccent accent, DarkPalette palette, bool simpleTheme);

// Whether the backend client words its generic server error in Persian: the locale's canonical
// language (Qt has replaced a deprecated code by its current one) is "fa".
bool apiErrorsInPersianFor(const QLocale& locale);
// Writes the backend client's switch for the locale.
void applyApiErrorLanguage(const QLocale& locale);

// The text scale of a screen of that many logical dots per inch: 96 is 1.0, held within 1.0 to
// 1.2. A screen that reports none (0 or less) gives 1.0.
double textScaleFor(double logicalDotsPerInch);

}  // namespace harlix
