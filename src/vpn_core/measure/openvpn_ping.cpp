/*
 * Measures how quickly an OpenVPN server answers, without setting up a session. The profile's
 * first remote and its control-channel keys become a plan, which then runs as a timed TCP connect
 * or as a UDP exchange of a client reset and the server's reply. A plan that cannot be probed
 * carries its reason and opens no socket. While a bypass source is reported, traffic to anything
 * but a loopback literal is sent from that address and tied to its interface. The UDP path shares
 * one exchange record between its sender, its receive handler and the waiting loop.
 */
#include "vpn_core/measure/openvpn_ping.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/debug_console.h"
#include "vpn_core/measure/host_lookup.h"
#include "vpn_core/measure/ovpn_legs.h"
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/measure/signal_wait.h"
#include "vpn_core/measure/tcp_dial.h"
#include "vpn_core/measure/tcping.h"

namespace harlix {

using std::chrono::milliseconds;

namespace {

const QString kNotMeasurable = QStringLiteral("openvpn probe not measurable: ");
const QString kTagMismatch =
    QStringLiteral("openvpn server answered with a tag that does not match this profile key");
const QString kTimeout = QStringLiteral("i/o timeout");
const QString kFailedLookup = QStringLiteral("Failed host lookup");
constexpr int kMaxTargets = 4;
// A resend is scheduled only when half the remaining time exceeds this, so a short budget sends
// one packet.
constexpr milliseconds kShortestResend{500};

// Only literals can match: for a name such as "localhost" setAddress fails and the answer is
// false.
bool isLoopbackLiteral(const QString& host) {
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// The tolerant comparison lets an IPv4-mapped IPv6 sender match the plain IPv4 target.
bool isOneOf(const QHostAddress& address, const QList<QHostAddress>& targets) {
    for (const QHostAddress& t : targets)
        if (t.isEqual(address, QHostAddress::TolerantConversion)) return true;
    return false;
}

OpenVpnProbePlan unsupported(QString host, int port, QString reason) {
    // An unsupported plan has a reason and no wrap. Usable plans have no reason, and only the UDP
    // kinds hold a wrap.
    return OpenVpnProbePlan{OpenVpnProbeKind::unsupported, std::move(host), port, std::move(reason), nullptr};
}

// Binds a probe's UDP socket, tied to the physical interface while a tunnel is up.
std::optional<QString> bindUdp(QUdpSocket& socket, const QHostAddress& local,
                               const std::optional<BypassSource>& bypass) {
    // The bind has to come first, as it creates the descriptor that setsockopt needs.
    if (!socket.bind(local, 0)) return socket.errorString();
    if (bypass && !bypass->interfaceName.isEmpty()) {
        const QByteArray device = bypass->interfaceName.toLocal8Bit();
        if (::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_BINDTODEVICE,
                         device.constData(), static_cast<socklen_t>(device.size())) != 0) {
            return QStringLiteral("%1 (device %2)")
                .arg(QString::fromLocal8Bit(std::strerror(errno)), bypass->interfaceName);
        }
    }
    return std::nullopt;
}

}  // namespace

// Both calls are made before the first co_await, and a QCoro task starts when called, so the probe
// is already under way when the leg is asked for. A 40 ms probe with a 25 ms leg gives 65; without
// a leg it stays 40. A failed probe is returned as it is, after the leg has been awaited.
QCoro::Task<PingResult> Tcping::pingOpenVpnResult(ProxyProfile profile) {
    auto probing = OpenVpnPing::probeConfigText(profile.ovpnConfigText(), Tcping::timeout());
    auto leg = OvpnLegs::legFor(profile.server, static_cast<int>(profile.port));
    PingResult measured = co_await probing;
    const std::optional<int> legMs = co_await leg;
    if (measured.delay && legMs) co_return PingResult::ok(*measured.delay + *legMs);
    co_return measured;
}

QCoro::Task<PingResult> OpenVpnPing::probeConfigText(QString text, milliseconds timeout) {
    std::optional<OpenVpnProfile> profile = OpenVpnProfile::parse(text);
    if (!profile)
        co_return PingResult::failed(kNotMeasurable +
                                     QStringLiteral("the entry does not hold a readable OpenVPN profile"));
    auto probing = probe(std::move(*profile), timeout);
    co_return co_await probing;
}

// Considers the first remote alone. The order of checks matters: TCP needs no keys and returns
// first, then crypt-v2, crypt and auth are tried in turn, and a profile with none of them gets the
// plain wrap. An empty key block counts as absent.
OpenVpnProbePlan OpenVpnPing::planFor(const OpenVpnProfile& profile) {
    if (profile.remotes().empty())
        return unsupported(QString(), 0, QStringLiteral("the profile names no remote server"));
    const OpenVpnRemote& remote = profile.remotes().front();
    const QString& host = remote.host;
    const int port = remote.port;
    if (remote.proto == QLatin1String("tcp"))
        return OpenVpnProbePlan{OpenVpnProbeKind::tcpHandshake, host, port, std::nullopt, nullptr};

    if (profile.tlsCryptV2() && !profile.tlsCryptV2()->isEmpty())
        return unsupported(
            host, port,
            QStringLiteral("the control channel uses crypt-v2, whose wrapped client key a probe "
                           "cannot construct"));
    if (profile.tlsCrypt() && !profile.tlsCrypt()->isEmpty()) {
        std::optional<OpenVpnStaticKey> key = OpenVpnStaticKey::parse(*profile.tlsCrypt());
        if (!key)
            return unsupported(host, port,
                               QStringLiteral("the inline crypt key is not a 2048-bit OpenVPN static key"));
        return OpenVpnProbePlan{OpenVpnProbeKind::udpTlsCrypt, host, port, std::nullopt,
                                std::make_shared<_TlsCryptWrap>(std::move(*key))};
    }
    if (!profile.tlsAuth() || profile.tlsAuth()->isEmpty())
        return OpenVpnProbePlan{OpenVpnProbeKind::udpPlain, host, port, std::nullopt,
                                std::make_shared<_PlainWrap>()};

    std::optional<OpenVpnStaticKey> key = OpenVpnStaticKey::parse(*profile.tlsAuth());
    if (!key)
        return unsupported(host, port,
                           QStringLiteral("the inline auth key is not a 2048-bit OpenVPN static key"));
    // A profile that names no digest is treated as SHA1; a name that _digestFor does not know
    // makes the plan unsupported.
    const QString digestName = profile.authDigest().value_or(QStringLiteral("SHA1"));
    const std::optional<OpenVpnDigest> digest = _digestFor(digestName);
    if (!digest)
        return unsupported(host, port,
                           QStringLiteral("unsupported control-channel digest '%1'").arg(digestName));
    return OpenVpnProbePlan{OpenVpnProbeKind::udpTlsAuth, host, port, std::nullopt,
                            std::make_shared<_TlsAuthWrap>(std::move(*key), *digest, profile.keyDirection())};
}

QCoro::Task<PingResult> OpenVpnPing::probe(OpenVpnProfile profile, milliseconds timeout) {
    const OpenVpnProbePlan plan = planFor(profile);
    // The reason may be dereferenced here because planFor sets it for each unsupported plan.
    if (plan.kind == OpenVpnProbeKind::unsupported)
        co_return PingResult::failed(kNotMeasurable + *plan.reason);
    if (plan.kind == OpenVpnProbeKind::tcpHandshake) {
        auto dialing = _tcpProbe(plan, timeout);
        co_return co_await dialing;
    }
    auto first = _udpProbe(plan, timeout);
    const PingResult firstResult = co_await first;
    // A failed first exchange ends the probe, so the second one, with half the time-out, follows
    // only a server that has answered. With 3000 ms the two may take up to about 4500 ms together.
    if (!firstResult.delay) co_return firstResult;
    // The first exchange may have paid for a cold path (ARP, a server's first instance).
    auto second = _udpProbe(plan, milliseconds(timeout.count() / 2));
    const PingResult secondResult = co_await second;
    // The lower time wins and a failed second try is ignored: 80 then 35 gives 35, while 80 then a
    // time-out gives 80.
    if (secondResult.delay && *secondResult.delay < *firstResult.delay) co_return secondResult;
    co_return firstResult;
}

QCoro::Task<PingResult> OpenVpnPing::_tcpProbe(OpenVpnProbePlan plan, milliseconds timeout) {
    DialOptions options;
    options.timeout = timeout;
    if (!isLoopbackLiteral(plan.host)) {
        auto finding = PingService::tunnelBypass();
        const std::optional<BypassSource> bypass = co_await finding;
        if (bypass) {
            options.source = bypass->address;
            options.device = bypass->interfaceName;
        }
    }
    // Started after the bypass search, so the search is not counted, but a name look-up made
    // inside dialTcp would be.
    QElapsedTimer clock;
    clock.start();
    auto dialing = dialTcp(plan.host, plan.port, options);
    DialResult dialed = co_await dialing;
    const int elapsed = static_cast<int>(clock.elapsed());
    if (dialed.error) co_return PingResult::failed(dialed.error->text);
    // The connection has served its purpose once it is open, so it is dropped at once without
    // sending anything.
    dialed.socket->abort();
    dialed.socket.release()->deleteLater();  // it may have resumed us from its own signal
    co_return PingResult::ok(elapsed);
}

QCoro::Task<PingResult> OpenVpnPing::_udpProbe(OpenVpnProbePlan plan, milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    // The clock starts before the bypass search and the look-up, so both use up the same time-out
    // as the exchange. The result may be zero or negative.
    const auto left = [&clock, timeout] { return timeout - milliseconds(clock.elapsed()); };

    std::optional<BypassSource> bypass;
    if (!isLoopbackLiteral(plan.host)) {
        auto finding = PingService::tunnelBypass();
        bypass = co_await finding;
    }

    QList<QHostAddress> targets;
    QHostAddress literal;
    if (literal.setAddress(plan.host)) {
        targets.append(literal);
    } else {
        auto looking = lookupHost(plan.host, LookupFamily::any, left());
        const LookupResult found = co_await looking;
        if (!found.error.isEmpty())
            co_return PingResult::failed(kFailedLookup + QStringLiteral(": ") + found.error);
        // Limits how many addresses are sent to; the first one to answer decides the result.
        targets = found.addresses.mid(0, kMaxTargets);
    }
    if (bypass) {
        // Only IPv4 leaves through the physical interface's address.
        targets.removeIf([](const QHostAddress& a) {
            // Addresses that belong to a tunnel are dropped as well. If nothing remains, the probe
            // ends as a failed look-up before a socket is opened.
            return a.protocol() != QAbstractSocket::IPv4Protocol ||
                   PingService::isTunnelAddress(a.toString());
        });
    }
    if (targets.isEmpty()) co_return PingResult::failed(kFailedLookup);

    // The state is declared before everything whose handlers use it, so it outlives them.
    struct Exchange {
        bool answered = false;
        bool tagMismatch = false;
        int delay = 0;
        // Raised before each send, so the first packet carries 1 and the resend 2.
        quint32 packetId = 0;
        QElapsedTimer sinceSend;
    } ex;
    SignalWake wake;
    std::unique_ptr<QUdpSocket> v4;
    std::unique_ptr<QUdpSocket> v6;
    // Never null for a remaining target, because the set-up loop below removes the targets of a
    // family whose socket failed.
    const auto socketFor = [&v4, &v6](const QHostAddress& a) {
        return a.protocol() == QAbstractSocket::IPv6Protocol ? v6.get() : v4.get();
    };
    const auto receive = [&ex, &plan, &targets](QUdpSocket* socket) {
        while (socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            if (!datagram.isValid()) break;
            // Once an answer is in, later datagrams are still read but ignored, which keeps the
            // first delay. Others must come from the planned port and one of the targets.
            if (ex.answered || datagram.senderPort() != plan.port ||
                !isOneOf(datagram.senderAddress(), targets))
                continue;
            switch (plan.wrap->classify(datagram.data())) {
                case OpenVpnReplyVerdict::ok:
                    ex.answered = true;
                    ex.delay = static_cast<int>(ex.sinceSend.elapsed());
                    break;
                case OpenVpnReplyVerdict::unverified:
                    // A mismatch is only noted and the wait goes on, since a properly tagged reply
                    // may still follow.
                    ex.tagMismatch = true;
                    break;
                case OpenVpnReplyVerdict::notOurs:
                    break;
            }
        }
    };
    // A family whose socket cannot be opened (IPv6 switched off) leaves its targets out.
    std::optional<QString> bindFailure;
    for (const bool ipv6 : {false, true}) {
        const auto ofFamily = [ipv6](const QHostAddress& a) {
            return (a.protocol() == QAbstractSocket::IPv6Protocol) == ipv6;
        };
        if (std::none_of(targets.cbegin(), targets.cend(), ofFamily)) continue;
        auto socket = std::make_unique<QUdpSocket>();
        // With a bypass the targets are IPv4 only, so its address is never needed for the IPv6
        // socket.
        const QHostAddress local = ipv6     ? QHostAddress(QHostAddress::AnyIPv6)
                                   : bypass ? QHostAddress(bypass->address)
                                            : QHostAddress(QHostAddress::AnyIPv4);
        if (std::optional<QString> failure = bindUdp(*socket, local, bypass)) {
            bindFailure = std::move(failure);
            // Without this, send would look up a socket for these targets and get a null pointer.
            targets.removeIf(ofFamily);
            continue;
        }
        QUdpSocket* raw = socket.get();
        // Classify first, then wake: the waiter resumes with the verdict already in place.
        QObject::connect(raw, &QUdpSocket::readyRead, raw, [receive, raw] { receive(raw); });
        wake.on(raw, &QUdpSocket::readyRead);
        (ipv6 ? v6 : v4) = std::move(socket);
    }
    // One working family is enough. A bind error is reported only when no target is left.
    if (targets.isEmpty()) co_return PingResult::failed(bindFailure.value_or(kFailedLookup));

    const QByteArray sessionId = _rng(8);
    const auto netTime = static_cast<quint32>(QDateTime::currentSecsSinceEpoch());
    // The session id and time stay the same for both sends, and each packet goes to all targets.
    // The clock restarts here, so the delay counts from the latest send: a packet at 0 ms, a
    // resend at 1500 and a reply at 1530 give 30.
    const auto send = [&] {
        if (ex.answered) return;
        ex.sinceSend.start();
        ++ex.packetId;
        const QByteArray packet = plan.wrap->clientHardReset(sessionId, ex.packetId, netTime);
        for (const QHostAddress& target : targets)
            socketFor(target)->writeDatagram(packet, target, static_cast<quint16>(plan.port));
    };
    QTimer resend;
    resend.setSingleShot(true);
    resend.setTimerType(Qt::PreciseTimer);
    QObject::connect(&resend, &QTimer::timeout, &resend, send);
    // Half of 3000 ms left schedules the resend at 1500. With 1000 left, half is exactly 500,
    // which is not above the limit, so none is scheduled.
    const milliseconds half(left().count() / 2);
    if (half > kShortestResend) resend.start(half);
    send();

    // Any datagram may wake the wait, including strays and mismatches, so the answer is tested
    // again and the next wait gets just the time that is left.
    while (!ex.answered) {
        const milliseconds remaining = left();
        if (remaining.count() <= 0) break;
        auto waiting = wake.wait(remaining);
        co_await waiting;
    }
    resend.stop();
    if (ex.answered) co_return PingResult::ok(ex.delay);
    // A reply with a wrong tag tells more than silence does, so it replaces the time-out text when
    // no valid answer came.
    co_return PingResult::failed(ex.tagMismatch ? kTagMismatch : kTimeout);
}

}  // namespace harlix
