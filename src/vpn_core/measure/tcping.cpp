/*
 * Measures delay by timing a TCP connect, or by a protocol's own probe where a connect would not
 * fit. Each TCP probe first settles its target: when a tunnel bypass is reported, the dial is
 * bound to that source address and interface, otherwise the system routes it. The link probe
 * parses the link, picks the probe by profile type and reduces the result to a delay or none.
 */
#include "vpn_core/measure/tcping.h"

#include <QElapsedTimer>
#include <QHostAddress>

#include "vpn_core/measure/dns_ping.h"
#include "vpn_core/measure/host_lookup.h"
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/measure/tcp_dial.h"
#include "vpn_core/model/dns_parts.h"
#include "vpn_core/parse/config_parser.h"

namespace harlix {

namespace {

// A function-local static holds the one process-wide value; the setter writes through the returned
// reference, and dials started later read the new value.
std::chrono::milliseconds& connectTimeout() {
    static std::chrono::milliseconds value{6000};
    return value;
}

constexpr std::chrono::milliseconds kBypassLookup{5000};

std::optional<int> delayOf(const PingResult& result) { return result.delay; }

}  // namespace

std::chrono::milliseconds Tcping::timeout() { return connectTimeout(); }
void Tcping::setTimeout(std::chrono::milliseconds value) { connectTimeout() = value; }

QCoro::Task<BypassTarget> Tcping::bypassTarget(QString host) {
    QHostAddress literal;
    const bool isLiteral = literal.setAddress(host);
    // Loopback traffic does not leave the machine, so binding it to a physical interface would
    // only break it.
    if (isLiteral && literal.isLoopback())
        co_return BypassTarget{std::nullopt, host, std::nullopt, std::nullopt};

    auto finding = PingService::tunnelBypass();
    const std::optional<BypassSource> bypass = co_await finding;
    if (!bypass) co_return BypassTarget{std::nullopt, host, std::nullopt, std::nullopt};

    if (!isLiteral) {
        // With a bypass the name is resolved here and not by the dial, so that tunnel addresses
        // can be skipped; the first other IPv4 address wins.
        auto looking = lookupHost(host, LookupFamily::ipv4, kBypassLookup);
        const LookupResult found = co_await looking;
        if (!found.error.isEmpty()) co_return BypassTarget{found.error, host, std::nullopt, std::nullopt};
        for (const QHostAddress& address : found.addresses) {
            const QString text = address.toString();
            // Through the tunnel's own DNS a name may resolve into the engine's fake range.
            if (PingService::isTunnelAddress(text)) continue;
            co_return BypassTarget{std::nullopt, text, bypass->address, bypass->interfaceName};
        }
        // Reached when the list is empty or holds nothing but tunnel addresses.
        co_return BypassTarget{QStringLiteral("not measurable while connected"), host, std::nullopt,
                               std::nullopt};
    }
    // Only IPv4 literals take the bypass source and device; an IPv6 literal goes out as the system
    // routes it.
    if (literal.protocol() == QAbstractSocket::IPv4Protocol)
        co_return BypassTarget{std::nullopt, literal.toString(), bypass->address, bypass->interfaceName};
    co_return BypassTarget{std::nullopt, host, std::nullopt, std::nullopt};
}

QCoro::Task<PingResult> Tcping::pingResult(QString host, int port) {
    auto targeting = bypassTarget(host);
    const BypassTarget target = co_await targeting;
    if (target.error) co_return PingResult::failed(*target.error);
    // Started after the target is settled, so time spent in bypassTarget is not part of the delay.
    QElapsedTimer stopwatch;
    stopwatch.start();
    auto dialing = dialTcp(target.host, port, DialOptions{target.source, target.device, timeout()});
    DialResult dialed = co_await dialing;
    const qint64 elapsed = stopwatch.elapsed();
    if (dialed.error) co_return PingResult::failed(dialed.error->text);
    dialed.socket->abort();
    co_return PingResult::ok(static_cast<int>(elapsed));
}

QCoro::Task<std::optional<int>> Tcping::ping(QString host, int port) {
    auto pinging = pingResult(std::move(host), port);
    co_return delayOf(co_await pinging);
}

QCoro::Task<PingResult> Tcping::pingDnsResult(ProxyProfile profile) {
    // Settings that do not parse are treated as plain UDP.
    const std::optional<DnsParts> parts = dnsParts(profile.dnsServer.value_or(QString()));
    const QString transport = parts ? parts->type : QStringLiteral("udp");
    const int port = static_cast<int>(profile.port);
    if (transport == QLatin1String("udp")) {
        // An unset port falls back to DNS's standard one: 0 becomes 53, while 5353 stays.
        auto querying = DnsPing::udp(profile.server, port < 1 ? 53 : port);
        co_return co_await querying;
    }
    // Both run over UDP, so a TCP connect would say nothing about them.
    if (transport == QLatin1String("quic") || transport == QLatin1String("h3"))
        co_return PingResult::failed(QStringLiteral("dns probe unavailable"));
    auto pinging = pingResult(profile.server, port);
    co_return co_await pinging;
}

QCoro::Task<std::optional<int>> Tcping::pingConfig(QString link) {
    const std::optional<ProxyProfile> profile = ConfigParser::parse(link);
    // Checked before the type is looked at, so a DNS profile with port 0 gives none here and does
    // not reach the fallback to 53.
    if (!profile || profile->server.isEmpty() || profile->port <= 0) co_return std::nullopt;
    switch (profile->type) {
        case ProxyType::dns: {
            auto probing = pingDnsResult(*profile);
            co_return delayOf(co_await probing);
        }
        case ProxyType::openvpn: {
            auto probing = pingOpenVpnResult(*profile);
            co_return delayOf(co_await probing);
        }
        case ProxyType::dnstt:
            co_return std::nullopt;
        default:
            break;
    }
    auto pinging = ping(profile->server, static_cast<int>(profile->port));
    co_return co_await pinging;
}

}  // namespace harlix
