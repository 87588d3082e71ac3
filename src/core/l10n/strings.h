#pragma once

#include <QAnyStringView>
#include <QLocale>
#include <QString>

#include "core/l10n/text_tables.h"

namespace harlix {

// The main table in one locale. A small value, made wherever it is needed.
class Strings {
public:
    explicit Strings(QLocale locale);

    // The key's text in the locale's column; the key itself when the main table has no row.
    QString t(QAnyStringView key) const;
    bool isFa() const { return column_ == text_tables::fa; }
    const QLocale& locale() const { return locale_; }
    text_tables::Column column() const { return column_; }

private:
    QLocale locale_;
    text_tables::Column column_;
};

// The lookups a screen makes in the locale its place in the view tree was given (the root view
// hands every screen the resolved locale).
class L10nX {
public:
    explicit L10nX(QLocale contextLocale) : locale_(std::move(contextLocale)) {}

    Strings l10n() const { return Strings(locale_); }
    QString tr(QAnyStringView key) const { return l10n().t(key); }

private:
    QLocale locale_;
};

// The lookup of the landscape shell, the desktop list and the TV screens: the shell table, then
// the TV table (English and Persian only), then the main table.
class TvStrings {
public:
    explicit TvStrings(QLocale contextLocale) : strings_(std::move(contextLocale)) {}

    QString tvT(QAnyStringView key) const;

private:
    Strings strings_;
};

}  // namespace harlix
