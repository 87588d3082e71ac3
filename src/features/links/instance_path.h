#pragma once

#include <QString>

#include <optional>

namespace harlix {

// The per-user socket of the running instance: $XDG_RUNTIME_DIR/harlix/instance, or
// $TMPDIR/harlix-UID/instance (TMPDIR defaulting to /tmp) when the runtime folder is not set or
// not a folder.
QString instanceSocketPath();

// Makes the socket's folder if needed and leaves it mode 0700; refuses a folder that is a link,
// not a folder, or not the user's own (in a shared /tmp another user could have made it first).
// The reason, or none when the folder is ready.
std::optional<QString> prepareInstanceFolder(const QString& socketPath);

}  // namespace harlix
