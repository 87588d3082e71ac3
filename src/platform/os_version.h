#pragma once

#include <QString>

namespace harlix {

// The operating system's version text as a user would name it.
class OsVersion {
public:
    // PRETTY_NAME of the os-release file, else the kernel release.
    static QString text(const QString& osReleasePath = QStringLiteral("/etc/os-release"));

    // The value of PRETTY_NAME in an os-release text, unquoted; empty when it has none.
    static QString prettyName(const QString& osRelease);
};

}  // namespace harlix
