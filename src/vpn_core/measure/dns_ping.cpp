/*
 * Times a DNS server by sending it a real query over UDP and waiting for a datagram that carries
 * the same id. The host is resolved first, then a socket is bound, and tied to the bypass
 * interface when there is one, before the first send. Two rounds share one deadline and one Query
 * record, which the receive handler, the resend timer and the loop all use. The handler records
 * the time and wakes the coroutine, which keeps the lower answer.
 */
#include "vpn_core/measure/dns_ping.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <random>

#include <sys/socket.h>

#include "core/builtin_values.h"
#include "vpn_core/measure/host_lookup.h"
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/measure/signal_wait.h"

namespace harlix {

namespace {

// Query ids need no secrecy: a reply only has to be told from a stray one.
std::mt19937& rng() {
    // Seeded once, at first use, and shared by later calls without a lock, so callers must stay on
    // one thread.
    static std::mt19937 source{std::random_device{}()};
    return source;
}

QString probeName() {
    return BuiltinValues::instance().dnsProbeName().value_or(QStringLiteral("connectivitycheck.gstatic.com"));
}

constexpr QLatin1String kTimeout("i/o timeout");

// State of the round in progress. The loop refills it for each round; pending tells both handlers
// whether an answer is still wanted.
struct Query {
    quint16 id = 0;
    QByteArray bytes;
    QElapsedTimer stopwatch;
    bool pending = false;
    std::optional<int> answerMs;
};

std::chrono::milliseconds remaining(const QDeadlineTimer& deadline) {
    return std::chrono::milliseconds(deadline.remainingTime());
}

}  // namespace

QByteArray DnsPing::_dnsQuery(std::uint16_t id) {
    QByteArray out;
    out.append(static_cast<char>(id >> 8));
    out.append(static_cast<char>(id & 0xff));
    out.append("\x01\x00", 2);        // recursion desired
    out.append("\x00\x01", 2);        // one question
    out.append(QByteArray(6, '\0'));  // no answers, authorities or additionals
    for (const QString& part : probeName().split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        // A DNS label's length has to fit in six bits, hence the cut at 63 bytes. "ab.cd" is
        // written as 2, 'a', 'b', 2, 'c', 'd'.
        const QByteArray label = part.toUtf8().left(63);
        out.append(static_cast<char>(label.size()));
        out.append(label);
    }
    out.append("\x00\x00\x01\x00\x01", 5);  // end of name, type A, class IN
    return out;
}

QCoro::Task<PingResult> DnsPing::udp(QString host, int port, std::chrono::milliseconds budget) {
    const QDeadlineTimer deadline(budget, Qt::PreciseTimer);
    auto looking = lookupHost(host, LookupFamily::ipv4, budget);
    const LookupResult found = co_await looking;
    if (!found.error.isEmpty()) co_return PingResult::failed(found.error);
    // The list is not empty once error is. A name yields IPv4 addresses here, so an IPv6 target
    // means the host was given as an IPv6 literal.
    const QHostAddress target = found.addresses.first();
    const bool ipv6 = target.protocol() == QAbstractSocket::IPv6Protocol;

    std::optional<BypassSource> bypass;
    if (!target.isLoopback()) {
        auto finding = PingService::tunnelBypass();
        bypass = co_await finding;
    }
    QHostAddress source = ipv6 ? QHostAddress(QHostAddress::AnyIPv6) : QHostAddress(QHostAddress::AnyIPv4);
    // The bypass address is used as an IPv4 source, so an IPv6 target keeps the wildcard address
    // and is not tied to a device.
    if (bypass && !ipv6) source = QHostAddress(bypass->address);

    QUdpSocket socket;
    // Binding comes before setsockopt because it creates the socket descriptor that the option is
    // set on. Port 0 lets the system pick a free one.
    if (!socket.bind(source, 0)) co_return PingResult::failed(socket.errorString());
    if (bypass && !ipv6) {
        const QByteArray device = bypass->interfaceName.toLocal8Bit();
        if (::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_BINDTODEVICE,
                         device.constData(), static_cast<socklen_t>(device.size())) != 0)
            co_return PingResult::failed(
                QStringLiteral("device %1: %2")
                    .arg(bypass->interfaceName, QString::fromLocal8Bit(strerror(errno))));
    }

    Query query;
    SignalWake answered;
    QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [&] {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket.receiveDatagram();
            const QByteArray data = datagram.data();
            // The id needs two bytes, so shorter datagrams are dropped, as are duplicates arriving
            // after the answer was taken.
            if (!query.pending || data.size() < 2) continue;
            if (!datagram.senderAddress().isEqual(target, QHostAddress::ConvertV4MappedToIPv4)) continue;
            const quint16 id =
                static_cast<quint16>((static_cast<quint8>(data[0]) << 8) | static_cast<quint8>(data[1]));
            if (id != query.id) continue;
            query.pending = false;
            query.answerMs = static_cast<int>(query.stopwatch.elapsed());
            answered.notify();
        }
    });
    QTimer resend;
    resend.setSingleShot(true);
    resend.setTimerType(Qt::PreciseTimer);
    QString sendError;
    QObject::connect(&resend, &QTimer::timeout, &socket, [&] {
        // The resend reuses the same bytes and id, and the stopwatch runs on. With 3000 ms left, a
        // resend at 1500 answered 20 ms later counts as 1520 ms.
        if (query.pending && socket.writeDatagram(query.bytes, target, static_cast<quint16>(port)) < 0)
            sendError = socket.errorString();
    });

    std::optional<int> best;
    QString noted;
    for (int round = 0; round < 2; ++round) {
        // A round without an answer uses up what is left of the budget, so the second round
        // normally runs only after a quick first answer.
        const std::chrono::milliseconds left = remaining(deadline);
        if (left.count() <= 0) break;
        std::uniform_int_distribution<int> ids(0, 65534);
        query.id = static_cast<quint16>(ids(rng()));
        query.bytes = _dnsQuery(query.id);
        query.answerMs.reset();
        query.pending = true;
        query.stopwatch.start();
        if (socket.writeDatagram(query.bytes, target, static_cast<quint16>(port)) < 0)
            co_return PingResult::failed(socket.errorString());
        resend.start(left / 2);
        auto waiting = answered.wait(remaining(deadline));
        const bool came = co_await waiting;
        resend.stop();
        // Cleared on a time-out too, so a late reply cannot fill in answerMs between rounds.
        query.pending = false;
        if (!sendError.isEmpty()) co_return PingResult::failed(sendError);
        if (came && query.answerMs) {
            best = best ? std::min(*best, *query.answerMs) : *query.answerMs;
            continue;
        }
        noted = kTimeout;
        // A silent second round does not spoil the first: an answer of 20 ms followed by a
        // time-out still reports 20.
        if (best) break;
    }
    if (best) co_return PingResult::ok(std::max(1, *best));
    co_return PingResult::failed(noted.isEmpty() ? QString(kTimeout) : noted);
}

}  // namespace harlix
