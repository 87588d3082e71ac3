#include "vpn_core/measure/ping_service.h"

#include "core/builtin_values.h"

namespace harlix {

namespace {

struct Settings {
    std::chrono::milliseconds timeout{6000};
    std::optional<QString> dnsServer;
};

Settings& settings() {
    static Settings s;
    return s;
}

}  // namespace

std::chrono::milliseconds PingService::timeout() { return settings().timeout; }
void PingService::setTimeout(std::chrono::milliseconds value) { settings().timeout = value; }

QString PingService::pingDnsServer() {
    if (settings().dnsServer) return *settings().dnsServer;
    return BuiltinValues::instance().text("pingDnsServer").value_or(QStringLiteral("tls://1.1.1.1"));
}

void PingService::setPingDnsServer(QString server) { settings().dnsServer = std::move(server); }

bool PingService::isTunnelAddress(const QString& address) {
    return address.startsWith(QLatin1String("172.19.0.")) ||
           address.toLower().startsWith(QLatin1String("fdfe:dcba:9876:")) ||
           address.startsWith(QLatin1String("198.18.")) || address.startsWith(QLatin1String("198.19."));
}

QCoro::Task<std::optional<BypassSource>> PingService::tunnelBypass() { co_return std::nullopt; }

QCoro::Task<std::optional<QString>> PingService::tunnelBypassSource() {
    auto finding = tunnelBypass();
    const std::optional<BypassSource> found = co_await finding;
    if (!found) co_return std::nullopt;
    co_return found->address;
}

}  // namespace harlix
