#pragma once

#include <QString>

#include <optional>

namespace harlix {

// The running app's package version, as its installer knows it.
struct AppPackageVersion {
    QString version;      // "1.4.2"
    QString buildNumber;  // empty when the package has none
};

class AppPackage {
public:
    // The application's version as the start-up code set it (QCoreApplication's), without a
    // build number; none while it is unset.
    static std::optional<AppPackageVersion> running();
};

}  // namespace harlix
