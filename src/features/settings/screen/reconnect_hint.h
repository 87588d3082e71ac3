#pragma once

#include "vpn_core/runtime/vpn_status.h"

namespace harlix {

// What the user just changed on the settings screen, as far as the reconnect hint cares.
enum class SettingsEdit {
    display,
    configs,
    windowForm,
    logs,
    backup,
    about,
    routing,
    dnsPreset,
    dnsCustom,
    resolvers,
    networkSwitch,  // kill switch, mux, TLS fragment, FakeDNS, IPv6
    stack,
    mtu,
};

// Whether "Reconnect to apply" follows the edit: only edits the running tunnel does not pick up,
// only while it is connected; choices that can stay the same only when they changed.
bool showsReconnectHint(SettingsEdit edit, bool changed, VpnState status);

}  // namespace harlix
