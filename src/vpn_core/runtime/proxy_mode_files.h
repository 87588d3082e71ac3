#pragma once

#include "data/models/json.h"

#include <QString>

#include <optional>

namespace harlix {

// Proxy mode's two files in the app data folder: the mixed port of the last good start, and the
// record of the running session that the next app start recovers from after a crash.
class ProxyModeFiles {
public:
    explicit ProxyModeFiles(std::optional<QString> folder);

    bool enabled() const { return folder_.has_value(); }
    QString portPath() const;
    QString sessionPath() const;

    // 10808 without a readable file or a whole number in 1024..65535.
    int readPreferredPort() const;
    void writePort(int port) const;

    // {"token", "pid", "port", "snapshot"}, compact; written whole or not at all.
    void writeSession(const QString& token, std::optional<qint64> pid, int port,
                      const std::optional<Json>& snapshot) const;
    // The recorded session; none when there is no file or it cannot be read as JSON.
    std::optional<Json> readSession() const;
    bool sessionExists() const;
    void removeSession() const;

    static int portFromText(const QString& text);

private:
    std::optional<QString> folder_;
};

}  // namespace harlix
