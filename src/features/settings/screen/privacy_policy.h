#pragma once

#include <QLocale>
#include <QString>

namespace harlix {

// The policy in the locale's language: Persian for Persian (by any of its codes), else English.
QString privacyPolicyFor(const QLocale& locale);
// The English text as shown: its advertising part left out.
QString privacyPolicyEnglish();
// The English text as written, with the place of the advertising part marked "{{ADS}}".
QString privacyPolicyEnglishTemplate();
QString privacyPolicyPersian();

}  // namespace harlix
