/*
 * Narrows any locale to one of the six table languages. A locale is mapped to its text column, and
 * a column back to a locale built from the language alone; the `system` setting goes through both
 * steps, the other settings start from a fixed column.
 */
#include "core/l10n/app_locale.h"

namespace harlix {

text_tables::Column columnOf(const QLocale& locale) {
    switch (locale.language()) {
        case QLocale::Persian:
            return text_tables::fa;
        case QLocale::Russian:
            return text_tables::ru;
        case QLocale::Chinese:
            return text_tables::zh;
        case QLocale::German:
            return text_tables::de;
        case QLocale::Spanish:
            return text_tables::es;
        default:
            return text_tables::en;
    }
}

QString languageCodeOf(const QLocale& locale) {
    return QString::fromLatin1(text_tables::kColumnCodes[columnOf(locale)]);
}

namespace {

QLocale localeOf(text_tables::Column column) {
    // Indexed by the column value, so the order must follow the Column enum: de is 4 and picks
    // German.
    static const QLocale::Language languages[text_tables::kColumnCount] = {
        QLocale::English, QLocale::Persian, QLocale::Russian,
        QLocale::Chinese, QLocale::German,  QLocale::Spanish};
    return QLocale(languages[column]);
}

}  // namespace

QLocale resolveLocale(AppLanguage language, const QLocale& platform) {
    switch (language) {
        case AppLanguage::system:
            // Going through the column drops the platform's region: Swiss German becomes plain
            // German, and French, which has no column, becomes English.
            return localeOf(columnOf(platform));
        case AppLanguage::en:
            return localeOf(text_tables::en);
        case AppLanguage::fa:
            return localeOf(text_tables::fa);
        case AppLanguage::ru:
            return localeOf(text_tables::ru);
        case AppLanguage::zh:
            return localeOf(text_tables::zh);
        case AppLanguage::de:
            return localeOf(text_tables::de);
        case AppLanguage::es:
            return localeOf(text_tables::es);
    }
    return localeOf(text_tables::en);
}

// The C locale passed for a fixed language is just a filler, since those cases never look at the
// platform argument.
QLocale resolveLocale(AppLanguage language) {
    // Only `system` reads the platform, and only when asked.
    if (language != AppLanguage::system) return resolveLocale(language, QLocale::c());
    return resolveLocale(language, QLocale::system());
}

}  // namespace harlix
