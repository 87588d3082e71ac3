#pragma once

// The error keys a reply carries in its "error" field. The app maps each to its own message, so the
// spelling is part of the wire protocol.

namespace harlix::service {

inline constexpr char kErrCoreLaunchFailed[] = "errCoreLaunchFailed";
inline constexpr char kErrSingboxNotFound[] = "errSingboxNotFound";
inline constexpr char kErrTunAdapterFailed[] = "errTunAdapterFailed";
inline constexpr char kOpenVpnBadProfile[] = "openVpnBadProfile";

}  // namespace harlix::service
