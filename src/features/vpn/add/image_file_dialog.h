#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace harlix {

// Qt's open-file dialog for pictures (the platform theme's where there is one), opened with open()
// and awaited, never exec: the chosen file, none when cancelled or when it went away.
QCoro::Task<std::optional<QString>> pickImageFileWithDialog(QString title);

}  // namespace harlix
