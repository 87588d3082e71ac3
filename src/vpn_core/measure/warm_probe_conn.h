#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "vpn_core/measure/signal_wait.h"
#include "vpn_core/measure/tls_stream.h"
#include "vpn_core/measure/warm_probe.h"

namespace harlix {

// One TLS connection to the speed-test endpoint that serves one request at a time. Its first
// error stays recorded; after close() or abort() every request fails at once.
class WarmProbe::_Conn : public std::enable_shared_from_this<WarmProbe::_Conn> {
public:
    struct Proxy {
        QString host;
        int port = 0;
        std::optional<QString> user;
        std::optional<QString> password;

        bool operator==(const Proxy&) const = default;
    };
    struct Opened {
        std::shared_ptr<_Conn> conn;  // set exactly when error is absent
        std::optional<ProbeError> error;
    };
    struct Got {
        std::optional<QString> error;
        int ms = 0;  // 0 when error is present
    };
    struct Head {
        qint64 length = -1;  // Content-Length, -1 when there is none or it is no number
        int status = 0;      // 0 when not readable

        bool operator==(const Head&) const = default;
    };
    using Tally = std::function<void(qint64)>;
    using StopTest = std::function<bool()>;

    _Conn(const _Conn&) = delete;
    _Conn& operator=(const _Conn&) = delete;
    ~_Conn();

    static QCoro::Task<Opened> open(QString proxy, std::chrono::milliseconds budget);

    // One GET of the small page, timed.
    QCoro::Task<Got> get(std::chrono::milliseconds budget);
    // The stall verdict of a download of path, or none.
    QCoro::Task<std::optional<QString>> bulk(QString path, qint64 expected, std::chrono::milliseconds budget,
                                             bool strict = false);
    // Uploads count bytes within 7 s; true when the endpoint answered 200.
    QCoro::Task<bool> post(qint64 count, Tally sent, StopTest stop);
    // Downloads path within 8 s, dropping the bytes; true when the whole body arrived.
    QCoro::Task<bool> drain(QString path, Tally received, StopTest stop);

    void close();
    // Records "aborted", wakes a waiting request and closes.
    void abort();

    // None when the text is no proxy route.
    static std::optional<Proxy> _parseProxy(const QString& text);
    // The head before the blank line (without it).
    static Head _parseHead(QByteArrayView head);
    // Position of CR LF CR LF, or -1.
    static qsizetype _headerEnd(const QByteArray& bytes);

private:
    explicit _Conn(std::unique_ptr<TlsStream> socket);
    void _wrap();
    void _record(const QString& error);
    void _poke() { waiter_.notify(); }
    void _send(const QString& path);
    QCoro::Task<bool> _waitEvent(const QElapsedTimer& stopwatch, std::chrono::milliseconds budget);
    QCoro::Task<std::optional<Head>> _readHead(const QElapsedTimer& stopwatch,
                                               std::chrono::milliseconds budget);
    QCoro::Task<bool> _writeFully(QByteArray bytes, qint64 count, const QElapsedTimer& stopwatch,
                                  StopTest stop, Tally sent);
    // Writes without waiting; false after 1000 writes that took nothing.
    bool _writeAll(const QByteArray& bytes);
    static const QByteArray& _junk();

    std::unique_ptr<TlsStream> socket_;
    QByteArray buffer_;
    SignalWake waiter_;
    std::optional<QString> error_;
    bool closed_ = false;
};

}  // namespace harlix
