#pragma once

#include "vpn_core/runtime/vpn_status.h"

#include <QString>

#include <optional>

namespace harlix {

// The connection as the controller shows it: immutable, replaced whole on every change and shared
// read-only with every listener.
struct VpnRuntime {
    VpnState status = VpnState::disconnected;
    VpnStats stats;
    std::optional<QString> activeRemark;     // the configuration's remark, or a best-of list's label
    std::optional<QString> activeSessionId;  // handed in by the caller of connect
    std::optional<QString> activeUri;        // none for a best-of connection over sing-box
    std::optional<QString> error;            // a message key or a raw error text
    std::optional<bool> internetOk;          // none: not measured yet, or no longer valid
    bool reconnecting = false;
    bool routeSelf = false;
    bool dnsOnly = false;
    std::optional<QString> credentialsUri;  // the OpenVPN link whose user name and password are missing

    // What copyWith changes: a given value replaces the field, an absent one keeps it, so the
    // optional texts and the counters can never be set back to none this way; the clear flags
    // win over a value given beside them. routeSelf is always kept.
    struct Changes {
        std::optional<VpnState> status{};
        std::optional<VpnStats> stats{};
        std::optional<QString> activeRemark{};
        std::optional<QString> activeSessionId{};
        std::optional<QString> activeUri{};
        std::optional<QString> error{};
        std::optional<bool> internetOk{};
        std::optional<bool> reconnecting{};
        std::optional<bool> dnsOnly{};
        std::optional<QString> credentialsUri{};
        bool clearError = false;
        bool clearInternet = false;
        bool clearCredentials = false;
    };
    VpnRuntime copyWith(const Changes& changes) const;

    bool operator==(const VpnRuntime&) const = default;
};

// What a screen that draws the connection needs: the runtime without its counters, so that the
// once-a-second traffic updates rebuild nothing.
struct VpnShape {
    VpnState status = VpnState::disconnected;
    std::optional<QString> activeUri;
    std::optional<QString> activeRemark;
    std::optional<QString> activeSessionId;
    std::optional<QString> error;
    bool connected = false;  // status is connected
    bool dnsOnly = false;
    bool reconnecting = false;
    std::optional<bool> internetOk;
    bool routeSelf = false;
    std::optional<QString> credentialsUri;

    static VpnShape of(const VpnRuntime& runtime);
    bool operator==(const VpnShape&) const = default;
};

// "disconnected", "connecting", ... as the enum's members are named.
QString vpnStateName(VpnState state);

}  // namespace harlix
