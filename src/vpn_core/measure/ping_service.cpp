#include "vpn_core/measure/ping_service.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QThread>

#include "core/builtin_values.h"
#include "platform/debug_console.h"
#include "vpn_core/runtime/proxy_mode_info.h"
#include "vpn_core/runtime/vpn_core.h"

namespace harlix {

namespace {

constexpr std::chrono::seconds kBypassTtl{15};

struct CachedBypass {
    std::chrono::steady_clock::time_point at;
    std::optional<BypassSource> answer;
};

struct Settings {
    std::chrono::milliseconds timeout{6000};
    std::optional<QString> dnsServer;
    std::shared_ptr<NetworkInterfaces> interfaces;
    std::optional<CachedBypass> bypass;
};

Settings& settings() {
    static Settings s;
    return s;
}

const NetworkInterfaces& interfaces() {
    Settings& s = settings();
    if (!s.interfaces) s.interfaces = NetworkInterfaces::system();
    return *s.interfaces;
}

class SystemInterfaces : public NetworkInterfaces {
public:
    std::vector<ListedInterface> list() const override {
        std::vector<ListedInterface> out;
        for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
            const auto flags = iface.flags();
            // A link that is down carries nothing, whatever addresses it holds.
            if (flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::IsUp))
                continue;
            ListedInterface listed{iface.name(), {}};
            for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
                const QHostAddress ip = entry.ip();
                if (ip.isLinkLocal() || ip.isLoopback()) continue;
                listed.addresses.append(ip.toString());
            }
            out.push_back(std::move(listed));
        }
        return out;
    }
};

bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool isIpv4(const QString& address) {
    return QHostAddress(address).protocol() == QAbstractSocket::IPv4Protocol;
}

bool hasOwnTunnelAddress(const ListedInterface& iface) {
    for (const QString& a : iface.addresses)
        if (PingService::isOwnTunnelAddress(a)) return true;
    return false;
}

}  // namespace

std::shared_ptr<NetworkInterfaces> NetworkInterfaces::system() {
    return std::make_shared<SystemInterfaces>();
}

std::chrono::milliseconds PingService::timeout() { return settings().timeout; }
void PingService::setTimeout(std::chrono::milliseconds value) { settings().timeout = value; }

QString PingService::pingDnsServer() {
    if (settings().dnsServer) return *settings().dnsServer;
    return BuiltinValues::instance().pingDnsServer().value_or(QStringLiteral("tls://1.1.1.1"));
}

void PingService::setPingDnsServer(QString server) { settings().dnsServer = std::move(server); }

bool PingService::isOwnTunnelAddress(const QString& address) {
    return address.startsWith(QLatin1String("172.19.0.")) ||
           address.toLower().startsWith(QLatin1String("fdfe:dcba:9876:"));
}

bool PingService::isUnusableAddress(const QString& address) {
    const QString lower = address.toLower();
    return lower.startsWith(QLatin1String("198.18.")) || lower.startsWith(QLatin1String("198.19.")) ||
           lower.startsWith(QLatin1String("169.254.")) || lower.startsWith(QLatin1String("fe80:"));
}

bool PingService::isTunnelAddress(const QString& address) {
    return isOwnTunnelAddress(address) || address.startsWith(QLatin1String("198.18.")) ||
           address.startsWith(QLatin1String("198.19."));
}

void PingService::installInterfaces(std::shared_ptr<NetworkInterfaces> list) {
    settings().interfaces = std::move(list);
    forgetBypass();
}

void PingService::forgetBypass() { settings().bypass.reset(); }

QCoro::Task<std::optional<QString>> PingService::_physicalInterface() {
    for (const ListedInterface& iface : interfaces().list()) {
        if (iface.addresses.isEmpty() || hasOwnTunnelAddress(iface)) continue;
        for (const QString& a : iface.addresses)
            if (!isUnusableAddress(a)) co_return iface.name;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> PingService::_resolveBindInterface() {
    if (proxyModeInfo().value()) co_return std::nullopt;
    auto asking = VpnCore::instance().query();
    const VpnState state = co_await asking;
    if (state != VpnState::connected) co_return std::nullopt;
    auto finding = _physicalInterface();
    co_return co_await finding;
}

QCoro::Task<std::optional<BypassSource>> PingService::tunnelBypass() {
    const auto now = std::chrono::steady_clock::now();
    if (const auto& kept = settings().bypass; kept && now - kept->at < kBypassTtl) co_return kept->answer;
    if (!onMainThread()) co_return std::nullopt;

    std::optional<BypassSource> answer;
    auto resolving = _resolveBindInterface();
    if (const std::optional<QString> name = co_await resolving) {
        for (const ListedInterface& iface : interfaces().list()) {
            if (iface.name != *name) continue;
            for (const QString& a : iface.addresses) {
                if (!isIpv4(a) || isOwnTunnelAddress(a) || isUnusableAddress(a)) continue;
                answer = BypassSource{a, iface.name};
                break;
            }
            break;
        }
        if (!answer)
            dbg::print(dbg::ping, QStringLiteral("no IPv4 address on %1 to leave the tunnel by").arg(*name));
    }
    settings().bypass = CachedBypass{std::chrono::steady_clock::now(), answer};
    co_return answer;
}

QCoro::Task<std::optional<QString>> PingService::tunnelBypassSource() {
    auto finding = tunnelBypass();
    const std::optional<BypassSource> found = co_await finding;
    if (!found) co_return std::nullopt;
    co_return found->address;
}

}  // namespace harlix
