#pragma once

#include <QString>
#include <QStringView>

// Diagnostics for developers: one line on the debug console with a bracketed area prefix.
// These lines never reach the in-app log.
namespace harlix::dbg {

inline constexpr QStringView storage = u"storage";
inline constexpr QStringView endpoint = u"ep";
inline constexpr QStringView winsvc = u"winsvc";
inline constexpr QStringView vpn = u"vpn";
inline constexpr QStringView desktop = u"desktop";
inline constexpr QStringView proxyMode = u"proxy-mode";
inline constexpr QStringView ping = u"ping";
inline constexpr QStringView rules = u"rules";

// "[area] text"
QString line(QStringView area, const QString& text);
void print(QStringView area, const QString& text);

}  // namespace harlix::dbg
