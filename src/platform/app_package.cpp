/*
 * Reports the application's version with surrounding blanks trimmed; a blank one counts as unset.
 */
#include "platform/app_package.h"

#include <QCoreApplication>

namespace harlix {

std::optional<AppPackageVersion> AppPackage::running() {
    const QString version = QCoreApplication::applicationVersion().trimmed();
    if (version.isEmpty()) return std::nullopt;
    return AppPackageVersion{version, QString()};
}

}  // namespace harlix
