#pragma once

#include <QStandardPaths>
#include <QString>

namespace harlix {

// Where a file dialog opens: the standard folder when it exists, else the home folder. Qt's own
// dialog opens a missing folder's parent with the missing name typed into its name field.
QString dialogStartFolder(const QString& wanted, const QString& home);
QString dialogStartFolder(QStandardPaths::StandardLocation location);

}  // namespace harlix
