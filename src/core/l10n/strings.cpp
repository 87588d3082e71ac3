/*
 * Looks up texts by key in one locale's column, ending on the key itself when no table has it.
 */
#include "core/l10n/strings.h"

#include "core/l10n/app_locale.h"

namespace harlix {

// columnOf reads the member, not the moved-from parameter, which relies on locale_ being declared
// before column_.
Strings::Strings(QLocale locale) : locale_(std::move(locale)), column_(columnOf(locale_)) {}

QString Strings::t(QAnyStringView key) const {
    if (const text_tables::TextRow* row = text_tables::kMainTable.find(key)) return row->text(column_);
    return key.toString();
}

QString TvStrings::tvT(QAnyStringView key) const {
    if (const text_tables::TextRow* row = text_tables::kShellTable.find(key))
        return row->text(strings_.column());
    // Russian, Chinese, German and Spanish read English here.
    if (const text_tables::TextRow* row = text_tables::kTvTable.find(key))
        return row->text(strings_.isFa() ? text_tables::fa : text_tables::en);
    return strings_.t(key);
}

}  // namespace harlix
