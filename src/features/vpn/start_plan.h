#pragma once

#include "features/configs/config_entry.h"
#include "vpn_core/build/build_options.h"
#include "vpn_core/model/openvpn_credentials.h"
#include "vpn_core/model/proxy_profile.h"
#include "vpn_core/runtime/vpn_status.h"

#include <QString>

#include <optional>
#include <vector>

namespace harlix {

// The outcome of planning one start: the engine and the text handed to the core, or a refusal.
struct StartPlan {
    QString configText;  // compact JSON for sing-box, the profile text for OpenVPN; "" for a refusal
    VpnEngine engine = VpnEngine::singbox;
    bool dnsOnly = false;
    std::optional<QString> uri;      // none for a best-of plan over sing-box
    std::optional<QString> refusal;  // "invalidConfig" or "openVpnBadProfile"
    std::optional<QString> detail;   // English, for the log
    bool needsAuth = false;
    std::optional<OpenVpnCredentials> inlineAuth;
    std::vector<ConfigEntry> members;  // a best-of plan's entries that became engine nodes

    // May throw what the parser or the builder throws; the controller reports it as a refusal.
    static StartPlan of(bool best, const std::vector<ConfigEntry>& entries, const BuildOptions& options);
    static StartPlan _openVpn(const ConfigEntry& entry, const ProxyProfile& profile);
    static StartPlan refused(QString key, std::optional<QString> detail = std::nullopt);
};

}  // namespace harlix
