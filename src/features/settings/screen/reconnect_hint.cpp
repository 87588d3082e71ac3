#include "features/settings/screen/reconnect_hint.h"

namespace harlix {

bool showsReconnectHint(SettingsEdit edit, bool changed, VpnState status) {
    if (status != VpnState::connected) return false;
    switch (edit) {
        case SettingsEdit::routing:
        case SettingsEdit::dnsPreset:
        case SettingsEdit::stack:
        case SettingsEdit::mtu:
            return changed;
        // A save is the user asking for the value, even the one already stored.
        case SettingsEdit::dnsCustom:
        case SettingsEdit::resolvers:
        case SettingsEdit::networkSwitch:
            return true;
        case SettingsEdit::display:
        case SettingsEdit::configs:
        case SettingsEdit::windowForm:
        case SettingsEdit::logs:
        case SettingsEdit::backup:
        case SettingsEdit::about:
            return false;
    }
    return false;
}

}  // namespace harlix
