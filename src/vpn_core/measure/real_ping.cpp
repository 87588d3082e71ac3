#include "vpn_core/measure/real_ping.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSslSocket>

#include <random>

#include <unistd.h>

#include "vpn_core/measure/probe_tls.h"
#include "vpn_core/measure/signal_wait.h"
#include "vpn_core/measure/tcp_dial.h"
#include "vpn_core/measure/tcping.h"
#include "vpn_core/parse/config_parser.h"

namespace harlix {

namespace {

std::chrono::milliseconds& upgradeTimeout() {
    static std::chrono::milliseconds value{6000};
    return value;
}

// WebSocket keys only have to differ between requests; they protect nothing.
std::mt19937& rng() {
    static std::mt19937 source{std::random_device{}()};
    return source;
}

QByteArray websocketKey() {
    QByteArray bytes(16, '\0');
    std::uniform_int_distribution<int> byte(0, 255);
    for (char& b : bytes) b = static_cast<char>(byte(rng()));
    return bytes.toBase64();
}

QString firstNonEmpty(std::initializer_list<QString> texts) {
    for (const QString& t : texts)
        if (!t.isEmpty()) return t;
    return QString();
}

constexpr qsizetype kJudgeAfter = 512;

enum class Verdict { pending, upgraded, rejected };

Verdict judge(const QString& answer) {
    if (!answer.contains(QLatin1String("\r\n\r\n")) && answer.size() <= kJudgeAfter) return Verdict::pending;
    if (answer.startsWith(QLatin1String("HTTP/1.1 101")) || answer.contains(QLatin1String(" 101 ")))
        return Verdict::upgraded;
    return Verdict::rejected;
}

QString statusLine(const QString& answer) {
    const qsizetype end = answer.indexOf(QLatin1String("\r\n"));
    const QString line = (end < 0 ? answer : answer.left(end)).trimmed();
    return line.isEmpty() ? QStringLiteral("handshake rejected") : line;
}

// Secures the connection with the entry's TLS settings; the failure's text, or none.
QCoro::Task<std::optional<QString>> startTls(QSslSocket* socket, ProxyProfile profile,
                                             std::chrono::milliseconds timeout) {
    socket->setSslConfiguration(
        probeTlsConfiguration(profile.insecure ? QSslSocket::VerifyNone : QSslSocket::VerifyPeer));
    const QString name =
        firstNonEmpty({profile.sni.value_or(QString()), profile.host.value_or(QString()), profile.server});
    socket->setPeerVerifyName(name);
    SignalWake settled;
    settled.on(socket, &QSslSocket::encrypted);
    settled.on(socket, &QAbstractSocket::errorOccurred);
    settled.on(socket, &QAbstractSocket::disconnected);
    socket->startClientEncryption();  // the verify name is also the one sent as SNI
    const QDeadlineTimer deadline(timeout, Qt::PreciseTimer);
    while (!socket->isEncrypted()) {
        if (socket->state() != QAbstractSocket::ConnectedState ||
            socket->error() != QAbstractSocket::UnknownSocketError)
            co_return socket->errorString();
        auto waiting = settled.wait(std::chrono::milliseconds(deadline.remainingTime()));
        if (!co_await waiting) co_return QStringLiteral("TLS handshake timed out");
    }
    co_return std::nullopt;
}

}  // namespace

std::chrono::milliseconds RealPing::timeout() { return upgradeTimeout(); }
void RealPing::setTimeout(std::chrono::milliseconds value) { upgradeTimeout() = value; }

QCoro::Task<PingResult> RealPing::_wsHandshake(ProxyProfile profile, std::chrono::milliseconds timeout) {
    auto targeting = Tcping::bypassTarget(profile.server);
    const BypassTarget target = co_await targeting;
    if (target.error) co_return PingResult::failed(*target.error);
    auto dialing = dialTcpFd(target.host, static_cast<int>(profile.port),
                             DialOptions{target.source, target.device, timeout});
    DialFdResult dialed = co_await dialing;
    if (dialed.error) co_return PingResult::failed(dialed.error->text);

    // Destroyed on every way out; no wait here resumes inside one of its signals.
    QSslSocket socket;
    const int fd = dialed.fd.take();
    if (!socket.setSocketDescriptor(fd)) {
        ::close(fd);
        co_return PingResult::failed(socket.errorString());
    }
    if (profile.tls) {
        auto securing = startTls(&socket, profile, timeout);
        if (const std::optional<QString> failure = co_await securing) co_return PingResult::failed(*failure);
    }

    const QString host =
        firstNonEmpty({profile.host.value_or(QString()), profile.sni.value_or(QString()), profile.server});
    const QString path = profile.path.value_or(QString()).isEmpty() ? QStringLiteral("/") : *profile.path;
    const QString request =
        QStringLiteral("GET ") + path + QStringLiteral(" HTTP/1.1\r\nHost: ") + host +
        QStringLiteral("\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ") +
        QString::fromLatin1(websocketKey()) + QStringLiteral("\r\nSec-WebSocket-Version: 13\r\n\r\n");

    SignalWake activity;
    activity.on(&socket, &QIODevice::readyRead);
    activity.on(&socket, &QAbstractSocket::disconnected);
    activity.on(&socket, &QAbstractSocket::errorOccurred);
    QElapsedTimer stopwatch;
    stopwatch.start();
    const QDeadlineTimer deadline(timeout, Qt::PreciseTimer);
    socket.write(request.toUtf8());
    socket.flush();

    QString answer;
    for (;;) {
        answer += QString::fromLatin1(socket.readAll());
        switch (judge(answer)) {
            case Verdict::upgraded:
                co_return PingResult::ok(static_cast<int>(stopwatch.elapsed()));
            case Verdict::rejected:
                co_return PingResult::failed(statusLine(answer));
            case Verdict::pending:
                break;
        }
        const QAbstractSocket::SocketError error = socket.error();
        if (error == QAbstractSocket::RemoteHostClosedError ||
            (error == QAbstractSocket::UnknownSocketError &&
             socket.state() != QAbstractSocket::ConnectedState))
            co_return PingResult::failed(QStringLiteral("connection closed (EOF)"));
        if (error != QAbstractSocket::UnknownSocketError) co_return PingResult::failed(socket.errorString());
        auto waiting = activity.wait(std::chrono::milliseconds(deadline.remainingTime()));
        if (!co_await waiting) co_return PingResult::failed(QStringLiteral("i/o timeout"));
    }
}

QCoro::Task<PingResult> RealPing::pingConfigResult(QString link) {
    const std::optional<ProxyProfile> profile = ConfigParser::parse(link);
    if (!profile || profile->server.isEmpty() || profile->port <= 0)
        co_return PingResult::failed(QStringLiteral("invalid config"));
    switch (profile->type) {
        case ProxyType::dns: {
            auto probing = Tcping::pingDnsResult(*profile);
            co_return co_await probing;
        }
        case ProxyType::openvpn: {
            auto probing = Tcping::pingOpenVpnResult(*profile);
            co_return co_await probing;
        }
        case ProxyType::dnstt:
            co_return PingResult::failed(QStringLiteral("not measurable without the core"));
        default:
            break;
    }
    if (profile->network == QLatin1String("ws") || profile->network == QLatin1String("httpupgrade")) {
        auto probing = _wsHandshake(*profile, timeout());
        co_return co_await probing;
    }
    auto probing = Tcping::pingResult(profile->server, static_cast<int>(profile->port));
    co_return co_await probing;
}

QCoro::Task<std::optional<int>> RealPing::pingConfig(QString link) {
    auto probing = pingConfigResult(std::move(link));
    const PingResult result = co_await probing;
    co_return result.delay;
}

}  // namespace harlix
