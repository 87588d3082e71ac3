/*
 * Maps the interface language setting to the name it is stored under, back again, and to the text
 * a language list shows. The way back searches with the forward mapping itself, so the two cannot
 * disagree.
 */
#include "core/l10n/app_language.h"

#include "core/l10n/strings.h"

namespace harlix {

QString memberName(AppLanguage language) {
    switch (language) {
        case AppLanguage::system:
            return QStringLiteral("system");
        case AppLanguage::en:
            return QStringLiteral("en");
        case AppLanguage::fa:
            return QStringLiteral("fa");
        case AppLanguage::ru:
            return QStringLiteral("ru");
        case AppLanguage::zh:
            return QStringLiteral("zh");
        case AppLanguage::de:
            return QStringLiteral("de");
        case AppLanguage::es:
            return QStringLiteral("es");
    }
    // Reached only by a value outside the enumerators; the result is then a null string.
    return {};
}

std::optional<AppLanguage> appLanguageFromName(const QString& name) {
    // The match is exact and case-sensitive: "de" is found, "DE" or an empty name gives nullopt. A
    // language left out of kAppLanguages would never be found.
    for (AppLanguage language : kAppLanguages)
        if (memberName(language) == name) return language;
    return std::nullopt;
}

QString languageLabel(const Strings& s, AppLanguage language) {
    switch (language) {
        case AppLanguage::system:
            return s.t("languageSystem");
        case AppLanguage::en:
            return s.t("languageEnglish");
        case AppLanguage::fa:
            return s.t("languagePersian");
        case AppLanguage::ru:
            return QStringLiteral("Русский");
        case AppLanguage::zh:
            return QStringLiteral("中文");
        case AppLanguage::de:
            return QStringLiteral("Deutsch");
        case AppLanguage::es:
            return QStringLiteral("Español");
    }
    return s.t("languageSystem");
}

}  // namespace harlix
