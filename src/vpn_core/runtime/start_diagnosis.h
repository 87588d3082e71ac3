#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace harlix {

// What a failed full-tunnel start left in the engine's log, read for the user, and the two known
// kinds of sing-box TUN failure that are worth one more try.
class StartDiagnosis {
public:
    // A message key or the log's last meaningful line; absent when nothing is recognised.
    static std::optional<QString> _diagnoseLog(const QString& text);
    // _diagnoseLog of the whole file; absent when there is no file or it cannot be read.
    static std::optional<QString> _diagnoseExit(const QString& logPath);
    // The last non-blank line without colour sequences, cut to 240 characters plus "…".
    static std::optional<QString> _lastMeaningfulLine(const QString& text);

    // The TUN inbound without its IPv6 addresses; any other text comes back unchanged.
    static QString stripTunV6(const QString& config);

    // The TUN interface could not take its IPv6 address.
    static bool isV6TunFailure(const QString& text);
    // The TUN set-up lost a race with the teardown of an earlier one.
    static bool isTransientTunFailure(const QString& text);

    // <LOCALAPPDATA, else APPDATA, else the local data folder>/Harlix/tun_no_v6; absent when no
    // folder can be named.
    static std::optional<QString> markerPath(const QProcessEnvironment& environment);
    // Whether the marker exists (false without a path).
    static bool _tunNoV6(const QProcessEnvironment& environment);
    // Writes "1" into the marker, making its folder first; failures are ignored.
    static void writeMarker(const QProcessEnvironment& environment);
};

}  // namespace harlix
