#pragma once

#include <QString>

namespace harlix {

// How the app names its platform to the maker's backend. The backend knows this build as the
// Windows one, so these texts stay as they are on every platform.
class PlatformIdentity {
public:
    PlatformIdentity() = delete;

    // The "platform" of the heartbeat and of the announcement query.
    static QString backendName() { return QStringLiteral("windows"); }
    // The release file that installs this build.
    static QString installerFile() { return QStringLiteral("Harlix-Setup-x64.exe"); }
};

}  // namespace harlix
