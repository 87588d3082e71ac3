#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace harlix {

// One request and reply over the service's local socket. Blocking: callers run it off the
// event loop.
class PipeConnector {
public:
    virtual ~PipeConnector() = default;

    // Writes the line and a line feed, reads the reply up to its first line feed and gives it
    // trimmed (possibly empty); none when the socket does not open, the write fails or `limit`
    // passes first. The limit only frees the caller's thread: a peer that never answers and never
    // closes would hold it for ever.
    virtual std::optional<QString> exchange(const QByteArray& line,
                                            std::chrono::milliseconds limit) const = 0;
};

// The Unix domain stream socket the service listens on.
class UnixPipeConnector final : public PipeConnector {
public:
    explicit UnixPipeConnector(QString path);

    // $HARLIX_PIPE when set and not empty, else /run/harlix/HarlixTunnel.
    static QString defaultPath();

    const QString& path() const { return path_; }
    std::optional<QString> exchange(const QByteArray& line, std::chrono::milliseconds limit) const override;

private:
    QString path_;
};

}  // namespace harlix
