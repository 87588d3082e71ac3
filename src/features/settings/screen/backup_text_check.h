#pragma once

#include <QString>

namespace harlix {

// Whether pasted text is a backup a restore may write from, read without writing anything: a JSON
// object with the app's marker or one of its parts, its lists lists, and its settings (when it
// has them) an object that reads as the settings record and holds at least one of its keys.
// Anything else would restore half of itself or reset every setting.
bool isRestorableBackup(const QString& text);

}  // namespace harlix
