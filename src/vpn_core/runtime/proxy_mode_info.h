#pragma once

#include "vpn_core/runtime/observable_value.h"

#include <QString>

#include <optional>

namespace harlix {

// Where proxy mode's local mixed inbound listens, and whether the desktop's proxy points at it.
struct ProxyModeInfo {
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;
    bool systemProxySet = false;

    QString address() const { return host + QLatin1Char(':') + QString::number(port); }
    bool operator==(const ProxyModeInfo&) const = default;
};

// Set while proxy mode is up, none otherwise; one per process.
ObservableValue<std::optional<ProxyModeInfo>>& proxyModeInfo();

}  // namespace harlix
