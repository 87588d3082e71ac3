#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace harlix {

// Stored in the settings by member name; the order carries nothing.
enum class SplitMode { off, include, exclude };
enum class RoutingMode { smart, global };

QString toString(SplitMode mode);    // "SplitMode.include"
QString toString(RoutingMode mode);  // "RoutingMode.smart"
QString memberName(SplitMode mode);  // "include"
QString memberName(RoutingMode mode);
std::optional<SplitMode> splitModeFromName(const QString& name);
std::optional<RoutingMode> routingModeFromName(const QString& name);

// Which apps the TUN takes (include) or leaves out (exclude).
struct SplitTunnel {
    SplitMode mode = SplitMode::off;
    QStringList packages;
};

// The settings that shape the engine document, gathered by the connection controller just
// before each start.
struct BuildOptions {
    QString remoteDns = QStringLiteral("tls://1.1.1.1");  // "proxy-dns", unless the profile brings its own
    QString localDns = QStringLiteral("local");           // "local-dns"
    SplitTunnel split;
    bool ipv6 = false;
    QString logLevel = QStringLiteral("warn");  // "info" with verbose logs
    RoutingMode routingMode = RoutingMode::global;
    bool killSwitch = false;  // no effect on the document: strict_route is always on
    QString tunStack = QStringLiteral("mixed");
    int mtu = 0;  // written only above 0
    bool enableMux = false;
    QString muxProtocol = QStringLiteral("h2mux");
    bool enableFragment = false;
    bool enableFakedns = false;
};

}  // namespace harlix
