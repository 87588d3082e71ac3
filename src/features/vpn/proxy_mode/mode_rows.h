#pragma once

#include "features/vpn/proxy_mode/proxy_strings.h"
#include "vpn_core/runtime/proxy_mode_info.h"
#include "vpn_core/runtime/vpn_status.h"

#include <QString>

#include <optional>
#include <vector>

namespace harlix {

// One choice of the selector: an icon (a glyph name), the title above the subtitle, and whether it
// is the stored mode. A selected option takes no taps.
struct ModeOption {
    ConnectionMode mode = ConnectionMode::tun;
    QString icon;
    QString title;
    QString subtitle;
    bool selected = false;
};

// The local proxy's address under the choices while proxy mode runs.
struct ModeAddressRow {
    QString label;
    QString text;    // host:port, always laid out left to right
    QString copy;    // the copy button's tooltip
    QString copied;  // the toast after a copy
    QString note;
    QString tone;  // the design token the note is drawn in: "successTone" or "warningTone"
};

struct ModeRows {
    QString title;
    std::vector<ModeOption> options;  // tun, then proxy
    std::optional<ModeAddressRow> address;
};

// What the selector shows for the stored mode and the running proxy's information, if any.
ModeRows modeRows(const ProxyStrings& strings, ConnectionMode mode, const std::optional<ProxyModeInfo>& info);

}  // namespace harlix
