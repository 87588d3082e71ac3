/*
 * Speaks HTTP/1.1 by hand over one TlsStream. open() dials, asks a proxy for a tunnel if there is
 * one, completes the TLS handshake and then lets _wrap() route the stream's events into buffer_
 * and error_. Each request is a coroutine that writes its head, sleeps on waiter_ and looks again
 * at those two after every wake. Answers are taken from the front of the shared buffer_, so
 * requests must run one after another, and one that ends before its answer is fully read leaves
 * the connection unfit for the next.
 */
#include "vpn_core/measure/warm_probe_conn.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <random>

#include <unistd.h>

#include "vpn_core/measure/tcp_dial.h"

namespace harlix {

namespace {

using std::chrono::milliseconds;

// Each budget covers a whole transfer, from writing the request to the last byte of the answer,
// not a single wait.
constexpr milliseconds kUploadBudget{7000};
constexpr milliseconds kDownloadBudget{8000};
// A bulk download that brings no bytes for this long counts as stalled, even with budget left.
constexpr milliseconds kStallGap{2500};
// Also the size of _junk(), so no single body write may ask for more than this.
constexpr qint64 kPiece = 65536;
// What an upload leaves in the socket's own buffer before it waits for the line: enough to keep
// it busy, little enough that the bytes counted as sent follow the bytes that left.
constexpr qint64 kWriteAhead = 65536;

// May be negative once the budget is spent; _waitEvent() treats that as a time-out.
milliseconds remainingOf(const QElapsedTimer& stopwatch, milliseconds budget) {
    return budget - milliseconds(stopwatch.elapsed());
}

ProbeError timedOut() { return ProbeError{QStringLiteral("i/o timeout"), ETIMEDOUT, true}; }

// Hands a stream's events to a wait of this scope, and takes them back on the way out.
struct Listening {
    TlsStream* stream;
    Listening(TlsStream* s, SignalWake& wake) : stream(s) {
        stream->onEvent([&wake] { wake.notify(); });
    }
    // The callback refers to a SignalWake in the same scope. Declared after it, this object is
    // destroyed first, so the stream never holds a callback to a dead wake.
    ~Listening() { stream->onEvent({}); }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;
};

// The TLS handshake with the endpoint's name as server name and as the name the certificate
// must hold; the failure, or none.
QCoro::Task<std::optional<ProbeError>> secure(TlsStream* socket, QString host, milliseconds left) {
    SignalWake settled;
    const Listening listening(socket, settled);
    socket->startTls(host);
    const QDeadlineTimer deadline(left, Qt::PreciseTimer);
    // The state is looked at before each wait, so a handshake that ends inside startTls() is
    // noticed without an event. A wake may also mean mere progress, hence the loop.
    while (!socket->isEncrypted()) {
        if (socket->error()) co_return ProbeError{*socket->error(), 0, false};
        auto waiting = settled.wait(milliseconds(deadline.remainingTime()));
        if (!co_await waiting) co_return timedOut();
    }
    co_return std::nullopt;
}

// Asks the proxy for a tunnel to the endpoint; the failure, or none.
QCoro::Task<std::optional<ProbeError>> tunnel(TlsStream* socket, WarmProbe::_Conn::Proxy proxy, QString host,
                                              milliseconds left) {
    SignalWake activity;
    const Listening listening(socket, activity);
    // This goes out as plain bytes, because startTls() has not been called on the stream yet.
    QByteArray request = "CONNECT " + host.toUtf8() + ":443 HTTP/1.1\r\nHost: " + host.toUtf8() + ":443\r\n";
    if (proxy.user) {
        // Basic credentials need the colon even without a password: user "ann" alone is encoded as
        // "ann:".
        const QString credentials = *proxy.user + QLatin1Char(':') + proxy.password.value_or(QString());
        request += "Proxy-Authorization: Basic " + credentials.toUtf8().toBase64() + "\r\n";
    }
    request += "\r\n";
    socket->write(request);
    const QDeadlineTimer deadline(left, Qt::PreciseTimer);
    QByteArray head;
    qsizetype end = -1;
    for (;;) {
        // Reading comes before the error test, so a full reply that arrives together with the
        // close is still judged by its status line.
        head += socket->readAll();
        end = WarmProbe::_Conn::_headerEnd(head);
        if (end >= 0) break;
        if (const std::optional<QString>& error = socket->error()) {
            // The bare end-of-stream text would not tell who hung up; here it can only be the
            // proxy's side.
            if (*error == TlsStream::eofText())
                co_return ProbeError{QStringLiteral("proxy closed the connection"), 0, false};
            co_return ProbeError{*error, 0, false};
        }
        auto waiting = activity.wait(milliseconds(deadline.remainingTime()));
        if (!co_await waiting) co_return timedOut();
    }
    // The blank line has been found, so there is a first line end. Only the status line decides,
    // and a refusal quotes it whole.
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QString line = QString::fromLatin1(head.left(lineEnd));
    if (!line.contains(QLatin1String(" 200")))
        co_return ProbeError{QStringLiteral("proxy refused: ") + line, 0, false};
    co_return std::nullopt;
}

}  // namespace

WarmProbe::_Conn::_Conn(std::unique_ptr<TlsStream> socket) : socket_(std::move(socket)) {}

WarmProbe::_Conn::~_Conn() { close(); }

QCoro::Task<WarmProbe::_Conn::Opened> WarmProbe::_Conn::open(QString proxyText, milliseconds budget) {
    // One stopwatch spans dial, tunnel and handshake: of 8000 ms, a dial of 300 and a tunnel of
    // 200 leave 7500 for the handshake.
    QElapsedTimer stopwatch;
    stopwatch.start();
    const std::optional<Proxy> proxy = _parseProxy(proxyText);
    const QString host = WarmProbe::endpointHost();
    // With a proxy only the proxy's address is dialled; the endpoint's name travels inside the
    // CONNECT request.
    auto dialing = dialTcpFd(proxy ? proxy->host : host, proxy ? proxy->port : 443,
                             DialOptions{std::nullopt, std::nullopt, budget});
    DialFdResult dialed = co_await dialing;
    if (dialed.error) {
        // A time-out may show as the error number or only as the text, and either sets the flag
        // that callers turn into their own time-out message.
        const bool late =
            dialed.error->code == ETIMEDOUT || dialed.error->text == QLatin1String("i/o timeout");
        co_return Opened{nullptr, ProbeError{dialed.error->text, dialed.error->code, late}};
    }
    auto socket = std::make_unique<TlsStream>(dialed.fd.take());
    // The tunnel has to stand before the handshake, whose bytes the proxy then merely passes on to
    // the endpoint.
    if (proxy) {
        auto asking = tunnel(socket.get(), *proxy, host, remainingOf(stopwatch, budget));
        if (std::optional<ProbeError> refused = co_await asking) {
            socket->abort();
            co_return Opened{nullptr, std::move(refused)};
        }
    }
    auto securing = secure(socket.get(), host, remainingOf(stopwatch, budget));
    if (std::optional<ProbeError> failed = co_await securing) {
        socket->abort();
        co_return Opened{nullptr, std::move(failed)};
    }
    std::shared_ptr<_Conn> conn(new _Conn(std::move(socket)));
    conn->_wrap();
    co_return Opened{std::move(conn), std::nullopt};
}

void WarmProbe::_Conn::_wrap() {
    // The callback holds a plain pointer, since a shared one would make the connection own itself
    // through socket_. close(), which the destructor also calls, takes the callback back.
    socket_->onEvent([this] {
        // Bytes are stored before the error is recorded, so a request woken by the end of the
        // stream still finds the last data.
        buffer_ += socket_->readAll();
        if (const std::optional<QString>& error = socket_->error()) _record(*error);
        _poke();
    });
    // Bytes that came with the handshake's last flight.
    buffer_ += socket_->readAll();
}

void WarmProbe::_Conn::_record(const QString& error) {
    // The first failure is kept; later ones are mostly its consequences.
    if (!error_) error_ = error;
}

void WarmProbe::_Conn::close() {
    // Lets the destructor, abort() and a probe's own clean-up all call this in any order.
    if (closed_) return;
    closed_ = true;
    socket_->onEvent({});
    socket_->abort();
}

void WarmProbe::_Conn::abort() {
    // The reason is recorded before the wake, so the resumed request finds error_ set instead of
    // waiting again.
    _record(QStringLiteral("aborted"));
    _poke();
    close();
}

bool WarmProbe::_Conn::_writeAll(const QByteArray& bytes) {
    // The stream keeps what the socket cannot take yet, so one write takes everything.
    if (socket_->write(bytes)) return true;
    _record(socket_->error().value_or(QStringLiteral("closed")));
    return false;
}

void WarmProbe::_Conn::_send(const QString& path) {
    const QString head =
        QStringLiteral("GET ") + path + QStringLiteral(" HTTP/1.1\r\nHost: ") + WarmProbe::endpointHost() +
        QStringLiteral("\r\nUser-Agent: Harlix\r\nAccept: */*\r\nConnection: keep-alive\r\n\r\n");
    // The result can be ignored: a failed write is kept in error_, which _readHead() checks before
    // it waits.
    _writeAll(head.toUtf8());
}

// True means only that something happened, perhaps just bytes leaving, so callers test their own
// condition again. The stopwatch is the caller's, which makes the budget one limit over all the
// waits of a request.
QCoro::Task<bool> WarmProbe::_Conn::_waitEvent(const QElapsedTimer& stopwatch, milliseconds budget) {
    const milliseconds left = remainingOf(stopwatch, budget);
    if (left.count() <= 0) co_return false;
    auto waiting = waiter_.wait(left);
    co_return co_await waiting;
}

QCoro::Task<std::optional<WarmProbe::_Conn::Head>> WarmProbe::_Conn::_readHead(const QElapsedTimer& stopwatch,
                                                                               milliseconds budget) {
    qsizetype end = -1;
    // The buffer is searched before error_ is tested, so a complete head counts even if the peer
    // has closed since.
    while ((end = _headerEnd(buffer_)) < 0) {
        if (error_) co_return std::nullopt;
        auto waiting = _waitEvent(stopwatch, budget);
        if (!co_await waiting) co_return std::nullopt;
    }
    // Parsing must come before the removal, as the view points into buffer_. The 4 bytes more are
    // the blank line's, after which buffer_ starts with the body.
    const Head head = _parseHead(QByteArrayView(buffer_).first(end));
    buffer_.remove(0, end + 4);
    co_return head;
}

QCoro::Task<WarmProbe::_Conn::Got> WarmProbe::_Conn::get(milliseconds budget) {
    // Keeps the connection alive while the coroutine is suspended, even if its last outside owner
    // lets go.
    auto self = shared_from_this();
    if (closed_) co_return Got{QStringLiteral("closed"), 0};
    QElapsedTimer stopwatch;
    stopwatch.start();
    _send(QStringLiteral("/cdn-cgi/trace"));
    auto reading = _readHead(stopwatch, budget);
    const std::optional<Head> head = co_await reading;
    // No head and no recorded error means that the budget ran out.
    if (!head) co_return Got{error_.value_or(QStringLiteral("i/o timeout")), 0};
    const qint64 length = std::max<qint64>(head->length, 0);
    // The whole body is awaited and removed, or its rest would be taken for the start of the next
    // answer. The time returned thus runs from sending to the last body byte, whatever the status.
    while (buffer_.size() < length) {
        if (error_) co_return Got{*error_, 0};
        auto waiting = _waitEvent(stopwatch, budget);
        if (!co_await waiting) co_return Got{QStringLiteral("i/o timeout"), 0};
    }
    buffer_.remove(0, length);
    co_return Got{std::nullopt, static_cast<int>(stopwatch.elapsed())};
}

QCoro::Task<std::optional<QString>> WarmProbe::_Conn::bulk(QString path, qint64 expected, milliseconds budget,
                                                           bool strict) {
    auto self = shared_from_this();
    QElapsedTimer stopwatch;
    stopwatch.start();
    if (closed_) co_return WarmProbe::_stalled(0);
    _send(path);
    auto reading = _readHead(stopwatch, budget);
    const std::optional<Head> head = co_await reading;
    if (!head) co_return WarmProbe::_stalled(0);
    // Another status means the endpoint did not serve the download, which is no evidence of a
    // stall.
    if (head->status != 200) co_return std::nullopt;
    const qint64 wanted = head->length >= 1 ? head->length : expected;
    // Part of the body may have come with the head. Bytes are only counted, never kept.
    qint64 count = buffer_.size();
    buffer_.clear();
    qint64 lastProgress = stopwatch.elapsed();
    for (;;) {
        if (count >= wanted) co_return std::nullopt;
        if (error_ || (strict && stopwatch.elapsed() >= budget.count())) co_return WarmProbe::_stalled(count);
        // Waits to the end of the stall gap or of the budget, whichever is sooner: with a budget
        // of 8000 ms and the last bytes at 6200, that is 8000 and not 8700.
        const qint64 until = std::min<qint64>(lastProgress + kStallGap.count(), budget.count());
        const milliseconds left(until - stopwatch.elapsed());
        bool came = false;
        if (left.count() > 0) {
            auto waiting = waiter_.wait(left);
            came = co_await waiting;
        }
        if (!came) {
            const bool spent = stopwatch.elapsed() >= budget.count();
            // When the budget ends with bytes still flowing, a quarter is enough unless strict. Of
            // 131072 bytes, 40000 pass, while 20000 give "stalled after 20 KB". The remainder may
            // still be on its way, and both callers close the connection afterwards.
            if (strict || !spent || count < wanted / 4) co_return WarmProbe::_stalled(count);
            co_return std::nullopt;
        }
        // Wakes without new bytes do not count as progress, so they cannot put off the stall gap.
        if (!buffer_.isEmpty()) {
            count += buffer_.size();
            buffer_.clear();
            lastProgress = stopwatch.elapsed();
        }
    }
}

// count must not exceed the size of bytes. These are taken by value so that the data outlives
// every suspension.
QCoro::Task<bool> WarmProbe::_Conn::_writeFully(QByteArray bytes, qint64 count,
                                                const QElapsedTimer& stopwatch, StopTest stop, Tally sent) {
    qint64 done = 0;
    while (done < count) {
        if (error_ || closed_ || (stop && stop())) co_return false;
        // With 50000 bytes still queued there is room for 15536 more; with 65536 or more queued
        // nothing is written until some have left.
        const qint64 room = kWriteAhead - socket_->bytesToWrite();
        qint64 n = 0;
        if (room > 0) {
            n = std::min(room, count - done);
            if (!socket_->write(bytes.constData() + done, n)) {
                _record(socket_->error().value_or(QStringLiteral("closed")));
                co_return false;
            }
        }
        if (n == 0) {
            // The stream also reports bytes sent, which is what ends this wait; the loop then
            // works out the room afresh.
            auto waiting = _waitEvent(stopwatch, kUploadBudget);
            if (!co_await waiting) co_return false;
            continue;
        }
        done += n;
        if (sent) sent(n);
    }
    co_return true;
}

QCoro::Task<bool> WarmProbe::_Conn::post(qint64 count, Tally sent, StopTest stop) {
    auto self = shared_from_this();
    if (closed_) co_return false;
    QElapsedTimer stopwatch;
    stopwatch.start();
    const QByteArray head =
        "POST /__up HTTP/1.1\r\nHost: " + WarmProbe::endpointHost().toUtf8() +
        "\r\nUser-Agent: Harlix\r\nAccept: */*\r\nContent-Type: application/octet-stream\r\n"
        "Content-Length: " +
        QByteArray::number(count) + "\r\nConnection: keep-alive\r\n\r\n";
    // The head is written without tally or stop test, so only body bytes are counted as sent.
    auto writingHead = _writeFully(head, head.size(), stopwatch, {}, {});
    if (!co_await writingHead) co_return false;
    for (qint64 written = 0; written < count;) {
        // An upload of 150000 bytes goes out as 65536, 65536 and 18928.
        const qint64 piece = std::min(kPiece, count - written);
        auto writing = _writeFully(_junk(), piece, stopwatch, stop, sent);
        // Content-Length has promised count bytes, so after a stop in the middle the server still
        // expects the rest and no further request can follow on this connection.
        if (!co_await writing) co_return false;
        written += piece;
    }
    auto reading = _readHead(stopwatch, kUploadBudget);
    const std::optional<Head> answer = co_await reading;
    if (!answer) co_return false;
    const qint64 length = std::max<qint64>(answer->length, 0);
    while (buffer_.size() < length) {
        if (error_) co_return false;
        auto waiting = _waitEvent(stopwatch, kUploadBudget);
        if (!co_await waiting) co_return false;
    }
    // Clears the answer's body whatever the status, so that buffer_ is ready for the next answer.
    buffer_.remove(0, length);
    co_return answer->status == 200;
}

QCoro::Task<bool> WarmProbe::_Conn::drain(QString path, Tally received, StopTest stop) {
    auto self = shared_from_this();
    if (closed_) co_return false;
    QElapsedTimer stopwatch;
    stopwatch.start();
    _send(path);
    auto reading = _readHead(stopwatch, kDownloadBudget);
    const std::optional<Head> head = co_await reading;
    if (!head || head->status != 200) co_return false;
    qint64 got = 0;
    auto take = [&] {
        if (buffer_.isEmpty()) return;
        const qint64 n = buffer_.size();
        buffer_.clear();
        got += n;
        if (received) received(n);
    };
    // Counts body bytes that came with the head; a short body may be complete already, and waiting
    // for more would end in a time-out.
    take();
    for (;;) {
        // Tested before the stop test, so a download that has just finished counts as complete.
        // With a negative length there is no known end, and the result is false however many bytes
        // were tallied.
        if (head->length >= 0 && got >= head->length) co_return true;
        if ((stop && stop()) || error_) co_return false;
        auto waiting = _waitEvent(stopwatch, kDownloadBudget);
        if (!co_await waiting) co_return false;
        take();
    }
}

// None means a direct connection to open(). "PROXY ann:p@ss:1@[::1]:8080" gives user "ann",
// password "p@ss:1", host "::1" and port 8080.
std::optional<WarmProbe::_Conn::Proxy> WarmProbe::_Conn::_parseProxy(const QString& text) {
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1String("PROXY "), Qt::CaseInsensitive)) return std::nullopt;
    QString rest = t.mid(6).trimmed();
    Proxy proxy;
    // The last @ ends the credentials and the first colon in them ends the user name, so a
    // password may contain both characters.
    if (const qsizetype at = rest.lastIndexOf(QLatin1Char('@')); at >= 0) {
        const QString userPart = rest.left(at);
        rest = rest.mid(at + 1);
        if (const qsizetype colon = userPart.indexOf(QLatin1Char(':')); colon >= 0) {
            proxy.user = userPart.left(colon);
            proxy.password = userPart.mid(colon + 1);
        } else {
            proxy.user = userPart;
        }
    }
    // The last colon, because an IPv6 address has colons of its own.
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) return std::nullopt;
    bool number = false;
    proxy.port = rest.mid(colon + 1).toInt(&number);
    proxy.host = rest.left(colon);
    if (proxy.host.startsWith(QLatin1Char('[')) && proxy.host.endsWith(QLatin1Char(']')))
        proxy.host = proxy.host.mid(1, proxy.host.size() - 2);
    if (!number || proxy.host.isEmpty()) return std::nullopt;
    return proxy;
}

// The index where the blank line's bytes begin, or -1 while the head is incomplete.
qsizetype WarmProbe::_Conn::_headerEnd(const QByteArray& bytes) { return bytes.indexOf("\r\n\r\n"); }

WarmProbe::_Conn::Head WarmProbe::_Conn::_parseHead(QByteArrayView bytes) {
    const QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    Head head;
    // For "HTTP/1.1 200 OK" the second word is the status. value() yields an empty string for a
    // missing line or word, so a malformed head gives status 0 instead of an out-of-range access.
    const QStringList words = lines.value(0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool number = false;
    const int status = words.value(1).toInt(&number);
    head.status = number ? status : 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(QLatin1Char(':'));
        // Skips lines without a colon or with nothing before it.
        if (colon < 1) continue;
        if (lines[i].left(colon).trimmed().compare(QLatin1String("content-length"), Qt::CaseInsensitive) != 0)
            continue;
        const qint64 length = lines[i].mid(colon + 1).trimmed().toLongLong(&number);
        // An unreadable length becomes -1, which callers treat as unknown. If the header is
        // repeated, the last one counts.
        head.length = number ? length : -1;
    }
    return head;
}

const QByteArray& WarmProbe::_Conn::_junk() {
    // The body of every upload; it only has to resist compression on the way.
    static const QByteArray junk = [] {
        QByteArray bytes(kPiece, '\0');
        // The fixed seed makes the bytes the same in every run.
        std::minstd_rand source(20240611u);
        for (char& b : bytes) b = static_cast<char>(source() & 0xff);
        return bytes;
    }();
    return junk;
}

}  // namespace harlix
