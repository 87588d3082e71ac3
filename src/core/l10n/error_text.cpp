/*
 * Turns a connection or ping error into one translated line. A connection error is tried as a
 * message key first and only then searched for a network cause; a ping error is tested for two
 * fixed prefixes before the same search. Both put the cause's own text into a template.
 */
#include "core/l10n/error_text.h"

#include <array>

#include "core/l10n/text_format.h"

namespace harlix {

namespace {

const std::array<QStringView, 18> kKnownErrorKeys = {
    u"openVpnNoAnswer",       u"errSingboxNotFound",     u"errCoreLaunchFailed",     u"errNeedsAdmin",
    u"errAuthCancelled",      u"errVpnPermissionDenied", u"errCouldNotConnect",      u"invalidConfig",
    u"connectFailed",         u"xhttpUnsupported",       u"openVpnUnsupported",      u"openVpnNeedsInstaller",
    u"errServiceUnavailable", u"errTunAdapterFailed",    u"openVpnNeedsCredentials", u"openVpnBadProfile",
    u"openVpnAuthFailed",     u"errOpenAppToConnect"};

struct CauseClass {
    std::array<QStringView, 6> patterns;  // empty views end a short list
    QStringView key;
};

// The first match wins, so the order of the classes decides: "tls handshake timeout" is a
// time-out, and "connection reset during handshake" counts as TLS because that class stands before
// the closed one. Patterns must be lower case, as the searched text is.
const std::array<CauseClass, 6> kCauses = {{
    {{u"deadline", u"timeout", u"timed out", u"timed-out"}, u"pingCauseTimeout"},
    {{u"no such host", u"host lookup", u"name resolution", u"name or service not known",
      u"server misbehaving", u"dns"},
     u"pingCauseDns"},
    {{u"refused"}, u"pingCauseRefused"},
    {{u"tls", u"handshake", u"certificate"}, u"pingCauseTls"},
    {{u"eof", u"reset", u"closed", u"broken pipe"}, u"pingCauseClosed"},
    {{u"network is unreachable", u"no route"}, u"pingCauseNetwork"},
}};

}  // namespace

std::optional<QString> _netCauseKey(QStringView lowered) {
    // Unused pattern slots have to be skipped, because contains() is true for an empty view and
    // would match every text.
    for (const CauseClass& cause : kCauses)
        for (QStringView pattern : cause.patterns)
            if (!pattern.isEmpty() && lowered.contains(pattern)) return cause.key.toString();
    return std::nullopt;
}

QString resolveVpnError(const Strings& strings, const std::optional<QString>& error) {
    if (!error || error->isEmpty()) return strings.t(u"statusError");
    // A listed key is answered here even if the table has no row for it; it never reaches the
    // search for a cause.
    for (QStringView key : kKnownErrorKeys)
        if (*error == key) return strings.t(key);
    // t() hands back the key when no row exists, so an unchanged string means the error is raw
    // text rather than a key.
    const QString text = strings.t(*error);
    if (text != *error) return text;
    const std::optional<QString> cause = _netCauseKey(error->toLower());
    if (!cause) return strings.t(u"connectFailed");
    // For example, "dial tcp: i/o timeout" has no row, matches "timeout", and the text of
    // pingCauseTimeout fills the template.
    return fmt(strings.t(u"connectFailedCause"), strings.t(*cause));
}

QString resolvePingError(const Strings& strings, QStringView error) {
    // The prefixes are tested on the lowered text and before the general search, since what
    // follows them may contain a word such as "timeout" that would pick another cause.
    const QString lowered = error.toString().toLower();
    QString cause;
    if (lowered.startsWith(u"openvpn probe not measurable: "))
        cause = QStringLiteral("pingCauseNotMeasurable");
    else if (lowered.startsWith(u"stalled after "))
        cause = QStringLiteral("pingCauseStalled");
    else
        cause = _netCauseKey(lowered).value_or(QStringLiteral("pingCauseUnreachable"));
    return fmt(strings.t(u"pingFailedCause"), strings.t(cause));
}

}  // namespace harlix
