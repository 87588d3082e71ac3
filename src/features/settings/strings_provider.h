#pragma once

#include <QLocale>

#include "core/l10n/app_language.h"
#include "core/l10n/strings.h"
#include "core/providers/provider_container.h"
#include "core/state/selection.h"

namespace harlix {

// The language in force, for code without a place in the view tree. Each follows the one before
// it: the settings' language field (only a change of that field is heard), the locale it resolves
// to (the platform's locale is read when this is rebuilt, not while the app runs), and the main
// table in that locale. A watcher of stringsProvider is told of each new language.
extern ObjectProvider<Selection<AppLanguage>> languageProvider;
extern ObjectProvider<const QLocale> localeProvider;
extern ObjectProvider<const Strings> stringsProvider;

}  // namespace harlix
