#include "platform/dialog_folder.h"

#include <QDir>
#include <QFileInfo>

namespace harlix {

QString dialogStartFolder(const QString& wanted, const QString& home) {
    return !wanted.isEmpty() && QFileInfo(wanted).isDir() ? wanted : home;
}

QString dialogStartFolder(QStandardPaths::StandardLocation location) {
    return dialogStartFolder(QStandardPaths::writableLocation(location), QDir::homePath());
}

}  // namespace harlix
