#pragma once

#include <QString>

#include <array>
#include <optional>

namespace harlix {

// The user-interface language of the settings; stored by member name. `system` follows the
// platform's language (resolveLocale).
enum class AppLanguage { system, en, fa, ru, zh, de, es };

inline constexpr std::array<AppLanguage, 7> kAppLanguages = {
    AppLanguage::system, AppLanguage::en, AppLanguage::fa, AppLanguage::ru,
    AppLanguage::zh,     AppLanguage::de, AppLanguage::es};

class Strings;

QString memberName(AppLanguage language);  // "system", "en", …
// How a language is offered in a list: the first three in the texts' language, the others in
// their own.
QString languageLabel(const Strings& s, AppLanguage language);
std::optional<AppLanguage> appLanguageFromName(const QString& name);

}  // namespace harlix
