/*
 * Maps settings, locale and screen density to the root view's look, error language and text scale.
 */
#include "core/desktop/root_look.h"

#include <algorithm>

#include "data/api/api_exception.h"

namespace harlix {

RootLook rootLookFor(ThemeMode mode, AppAccent accent, DarkPalette palette, bool simpleTheme) {
    return RootLook{mode != ThemeMode::light, accent, palette, simpleTheme};
}

bool apiErrorsInPersianFor(const QLocale& locale) { return locale.language() == QLocale::Persian; }

void applyApiErrorLanguage(const QLocale& locale) { apiErrorsInPersian = apiErrorsInPersianFor(locale); }

double textScaleFor(double logicalDotsPerInch) {
    // Written as a negation so that NaN also gives 1.0. Otherwise 120 dpi is 1.25, held to 1.2.
    if (!(logicalDotsPerInch > 0)) return 1.0;
    return std::clamp(logicalDotsPerInch / 96.0, 1.0, 1.2);
}

}  // namespace harlix
