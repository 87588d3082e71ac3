#pragma once

#include <QLocale>
#include <QString>

#include "core/l10n/app_language.h"
#include "core/l10n/text_tables.h"

namespace harlix {

// The locale the app speaks for a language setting: one of the six languages alone (Qt fills in
// that language's usual region; the platform's region and script never survive). `system` takes
// the platform's primary locale when it is in one of the five translated languages, else English.
QLocale resolveLocale(AppLanguage language);
// The same against a given platform locale.
QLocale resolveLocale(AppLanguage language, const QLocale& platform);

// The column of the tables a locale reads: Persian, Russian, Chinese, German and Spanish have
// their own, every other language (English included) reads English. Qt has already replaced a
// deprecated language subtag by its preferred one.
text_tables::Column columnOf(const QLocale& locale);

// "en", "fa", "ru", "zh", "de" or "es": the code of the column.
QString languageCodeOf(const QLocale& locale);

}  // namespace harlix
