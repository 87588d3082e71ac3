#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace harlix {

// A folder of the app's own engine runs in the shared temporary folder. Another user could have
// made a folder of the same name first, or could read what the app leaves there (credentials), so
// the folder is made exclusively with mode 0700 and its files are written with mode 0600.
class PrivateRunFolder {
public:
    struct Made {
        std::optional<QString> folder;
        QString error;  // why not: "create /tmp/x: File exists"
    };

    // Makes <parent>/<name> and nothing else: one that exists already is an error, never reused.
    static Made make(const QString& parent, const QString& name);
    // <parent>/<prefix><the time in microseconds since the epoch, in base 36>, made as above.
    static Made makeStamped(const QString& parent, const QString& prefix);
    // A real folder (not a link) of this user's with mode 0700: safe to use again.
    static bool isOwn(const QString& folder);
    // Writes `bytes` to `path` as a file of mode 0600, replacing what was there; none on success.
    static std::optional<QString> writeFile(const QString& path, const QByteArray& bytes);
};

}  // namespace harlix
