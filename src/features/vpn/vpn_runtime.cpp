/*
 * Builds the next connection state from the current one and a set of changes, and derives from it
 * the counter-free view that screens compare. Both work on values and leave their input untouched,
 * so a state already handed to listeners never changes under them.
 */
#include "features/vpn/vpn_runtime.h"

namespace harlix {

VpnRuntime VpnRuntime::copyWith(const Changes& changes) const {
    VpnRuntime next = *this;
    if (changes.status) next.status = *changes.status;
    if (changes.stats) next.stats = *changes.stats;
    if (changes.activeRemark) next.activeRemark = changes.activeRemark;
    if (changes.activeSessionId) next.activeSessionId = changes.activeSessionId;
    if (changes.activeUri) next.activeUri = changes.activeUri;
    if (changes.error) next.error = changes.error;
    if (changes.internetOk) next.internetOk = changes.internetOk;
    if (changes.reconnecting) next.reconnecting = *changes.reconnecting;
    if (changes.dnsOnly) next.dnsOnly = *changes.dnsOnly;
    if (changes.credentialsUri) next.credentialsUri = changes.credentialsUri;
    // The clear flags come after the values on purpose: with error "x" and clearError both given,
    // the result has no error.
    if (changes.clearError) next.error.reset();
    if (changes.clearInternet) next.internetOk.reset();
    if (changes.clearCredentials) next.credentialsUri.reset();
    return next;
}

VpnShape VpnShape::of(const VpnRuntime& r) {
    // Filled by position, so the order must follow the fields of VpnShape; several neighbours
    // share a type, and swapping them would still compile.
    return VpnShape{r.status,          r.activeUri,     r.activeRemark,
                    r.activeSessionId, r.error,         r.status == VpnState::connected,
                    r.dnsOnly,         r.reconnecting,  r.internetOk,
                    r.routeSelf,       r.credentialsUri};
}

QString vpnStateName(VpnState state) {
    switch (state) {
        case VpnState::disconnected:
            return QStringLiteral("disconnected");
        case VpnState::connecting:
            return QStringLiteral("connecting");
        case VpnState::connected:
            return QStringLiteral("connected");
        case VpnState::disconnecting:
            return QStringLiteral("disconnecting");
        case VpnState::error:
            return QStringLiteral("error");
    }
    // Reached only by a value outside the enum.
    return QStringLiteral("disconnected");
}

}  // namespace harlix
