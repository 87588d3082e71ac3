#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <optional>

namespace harlix {

class KnownFolders;

// Bytes or the reason they could not be made.
struct ProtectionResult {
    std::optional<QByteArray> bytes;
    QString error;
};

// Protection of data for the signed-in user. Implementations are safe to call from any thread.
class DataProtection {
public:
    virtual ~DataProtection() = default;
    virtual ProtectionResult protect(const QByteArray& plain) const = 0;
    virtual ProtectionResult unprotect(const QByteArray& blob) const = 0;
};

// AES-256-GCM under a random key kept in a file only the user can read. The key lives in the
// user's configuration folder, never beside the data it protects, so a copied data file is
// useless elsewhere. A blob starts with a magic that is never "{", so plain JSON stays apart.
// A key file that is a link, not a regular file or owned by another user is refused with a text
// that names it; group or other access to the user's own file is taken away, with a warning.
class UserKeyProtection : public DataProtection {
public:
    explicit UserKeyProtection(QString keyFile);

    // $XDG_CONFIG_HOME/harlix/data.key
    static QString defaultKeyFile(const KnownFolders& folders);

    ProtectionResult protect(const QByteArray& plain) const override;
    ProtectionResult unprotect(const QByteArray& blob) const override;

    static constexpr char kMagic[4] = {'H', 'X', 'P', '1'};

private:
    // The key, read or (when allowed) created on first use.
    std::optional<QByteArray> key(bool create, QString* error) const;

    QString keyFile_;
    mutable QMutex mutex_;
    mutable std::optional<QByteArray> key_;
};

}  // namespace harlix
