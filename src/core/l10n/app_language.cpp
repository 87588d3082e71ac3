#include "core/l10n/app_language.h"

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
    return {};
}

std::optional<AppLanguage> appLanguageFromName(const QString& name) {
    for (AppLanguage language : kAppLanguages)
        if (memberName(language) == name) return language;
    return std::nullopt;
}

}  // namespace harlix
