#pragma once

#include <QString>

namespace harlix {

// `text` inside a left-to-right isolate, so that a number with its unit keeps its order in a
// right-to-left sentence.
QString ltrRun(const QString& text);

// `text` with Persian and Arabic-Indic digits and the Arabic decimal and thousands separators
// written as Latin ones; every other character stays.
QString latinDigits(const QString& text);

}  // namespace harlix
