/*
 * Chains three providers so that a change of the settings' language field ends in a new string
 * table: the first passes on a signal, the other two are rebuilt through watch.
 */
#include "features/settings/strings_provider.h"

#include "core/l10n/app_locale.h"
#include "features/settings/settings_providers.h"

namespace harlix {

ObjectProvider<Selection<AppLanguage>> languageProvider("languageProvider", [](ProviderRef& ref) {
    auto selection = std::make_shared<Selection<AppLanguage>>(
        ref.read(settingsProvider), [](const AppSettings& settings) { return settings.language; });
    ref.notifyWhen(selection.get(), &NotifierBase::changed);
    return selection;
});

// With read in place of watch the locale of the first build would stay, and the strings made from
// it too.
ObjectProvider<const QLocale> localeProvider("localeProvider", [](ProviderRef& ref) {
    return std::make_shared<const QLocale>(resolveLocale(ref.watch(languageProvider)->value()));
});

ObjectProvider<const Strings> stringsProvider("stringsProvider", [](ProviderRef& ref) {
    return std::make_shared<const Strings>(*ref.watch(localeProvider));
});

}  // namespace harlix
