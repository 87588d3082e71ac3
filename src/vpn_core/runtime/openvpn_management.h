#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>

namespace harlix {

// The waits of a management client; tests shorten them.
struct OpenVpnManagementTimings {
    std::chrono::milliseconds connectTimeout{2000};  // one connection attempt
    std::chrono::milliseconds retryDelay{250};       // after a failed attempt, until connected once
};

// The app's client of OpenVPN's management interface on a loopback port: logs in with the
// password of this start, asks for state and byte-count notifications, releases the initial hold,
// and keeps what the core's once-a-second tick reads. It sends nothing beyond that; in particular
// it never answers a credential prompt (the credentials travel inline in the profile), so a prompt
// counts as refused credentials.
class OpenVpnManagement {
public:
    OpenVpnManagement(QString password, int port, OpenVpnManagementTimings timings = {});
    ~OpenVpnManagement();  // disposes
    OpenVpnManagement(const OpenVpnManagement&) = delete;
    OpenVpnManagement& operator=(const OpenVpnManagement&) = delete;

    // Clears disposed and connects, retrying every retryDelay until a connection was made once.
    void start();
    // Cancels a pending retry and closes the connection; nothing is sent or received after it.
    void dispose();
    // Handles one line of the interface as if it had been received.
    void ingestLine(const QString& line);

    // The second field of the last state notification ("CONNECTED", "RECONNECTING", ...).
    std::optional<QString> stateName() const;
    std::optional<qint64> bytesReceived() const;
    std::optional<qint64> bytesSent() const;
    // The first fatal condition seen, as a message key: "errCoreLaunchFailed" (management
    // password refused), "errCouldNotConnect" (OpenVPN fatal), "openVpnAuthFailed" (credentials
    // refused or asked for). Never replaced once set.
    std::optional<QString> fatalKey() const;
    bool isConnected() const;  // the connection is open
    bool everConnected() const;
    bool subscribed() const;  // the notification requests were sent

    // The longest run of text without a line feed that is kept whole, and what is kept beyond it.
    static constexpr qsizetype kBufferLimit = 1048576;
    static constexpr qsizetype kBufferKeep = 4096;

private:
    struct State;
    static QCoro::Task<void> _dial(std::shared_ptr<State> state);
    static void _onBytes(State& state, const QByteArray& bytes);
    static void _ingest(State& state, const QString& line);
    static void _subscribe(State& state);
    static void _send(State& state, const QByteArray& data);

    std::shared_ptr<State> state_;
};

}  // namespace harlix
