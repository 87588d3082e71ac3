/*
 * Turns the stored mode, the texts and the optional proxy information into plain rows, without
 * keeping any state. Both options are built on each call, and the mode decides which one is marked
 * selected.
 */
#include "features/vpn/proxy_mode/mode_rows.h"

namespace harlix {

ModeRows modeRows(const ProxyStrings& strings, ConnectionMode mode,
                  const std::optional<ProxyModeInfo>& info) {
    ModeRows rows;
    rows.title = strings.title();
    rows.options.push_back(ModeOption{ConnectionMode::tun, QStringLiteral("shield"), strings.tunTitle(),
                                      strings.tunSub(), mode == ConnectionMode::tun});
    rows.options.push_back(ModeOption{ConnectionMode::proxy, QStringLiteral("globe"), strings.proxyTitle(),
                                      strings.proxySub(), mode == ConnectionMode::proxy});
    // Without proxy information the address row stays empty. The note and the tone follow the same
    // flag, so success wording is not drawn in the warning colour.
    if (info) {
        ModeAddressRow row;
        row.label = strings.address();
        row.text = info->address();
        row.copy = strings.copy();
        row.copied = strings.copied();
        row.note = info->systemProxySet ? strings.sysOn() : strings.sysOff();
        row.tone = info->systemProxySet ? QStringLiteral("successTone") : QStringLiteral("warningTone");
        rows.address = std::move(row);
    }
    return rows;
}

}  // namespace harlix
