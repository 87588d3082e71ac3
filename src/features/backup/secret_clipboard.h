#pragma once

#include <QString>

#include <chrono>

class QClipboard;

namespace harlix {

// The MIME type KDE's clipboard managers read to leave a text out of their history.
inline constexpr const char* kPasswordManagerHint = "x-kde-passwordManagerHint";

// Puts `text` on the clipboard with the hint "secret", and clears the clipboard after `clearAfter`
// unless something else has been copied since.
void putSecretText(QClipboard& clipboard, const QString& text, std::chrono::milliseconds clearAfter);

}  // namespace harlix
