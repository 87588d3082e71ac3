#pragma once

// Operations shared by the share-link readers, the JSON and INI readers and the identity keys.
// Free functions without state: safe to call from several threads at once.

#include "data/models/json.h"
#include "vpn_core/model/proxy_profile.h"
#include "vpn_core/parse/uri_reading.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace harlix::links {

// The xhttp extra settings of a VLESS, VMess or Trojan link or an Xray outbound.
struct XhttpExtra {
    OptText paddingBytes;  // "from-to" or as written
    TextMap headers;
    bool noGrpcHeader = false;
};

// At most one of the two is set.
struct EchSettings {
    OptText config;           // base64 configuration list without "="
    OptText queryServerName;  // name the configuration is looked up under
};

struct Sip003Plugin {
    OptText plugin;   // "obfs-local" or "v2ray-plugin"
    OptText options;  // none when empty
};

struct HopAuthority {
    QString link;        // the link with a single port (the first range's start)
    QStringList ranges;  // "start:end" each; empty when the link has no port list
};

struct UserPass {
    OptText user;
    OptText password;
};

// Comma-separated protocol names, trimmed, empty parts dropped.
QStringList _alpn(const OptText& text);

// Some "allowinsecure", "insecure" or "allow_insecure" key (any case) holds 1, true or yes.
bool _insecureFlag(const TextMap& query);

// The "ech" value of a link: a configuration list in base64 or a name to look it up under.
EchSettings _echFrom(const OptText& text);

// A JSON text holding the "extra" object; anything unusable gives the empty result.
XhttpExtra _xhttpExtraParam(const OptText& text);
// An xhttp settings object (members or its "extra" object); a non-object gives the empty result.
XhttpExtra _xhttpExtra(const Json& settings);

// Canonical transport name; throws ConfigFormatException "unsupported transport: <name>".
QString _net(const OptText& name);
// As _net, but a TCP transport with an "http" header type is the HTTP transport.
QString _netH(const OptText& name, const OptText& headerType);

// The post-quantum VLESS encryption value, or the empty text for anything else.
QString _vlessEnc(const OptText& text);

// Plugin text "name;options"; throws ConfigFormatException "unsupported ss plugin: <name>".
Sip003Plugin _sip003(const OptText& text);

// Moves a port list out of a link's authority ("host:443-450,460").
// Throws ConfigFormatException for a bad range or an unclosed "[".
HopAuthority _splitHopAuthority(const QString& link);
// "a-b,c" or "a:b" ranges as "a:b" texts; throws ConfigFormatException "bad hop port range: <part>".
QStringList _hopPorts(const QString& text);
// An integer n gives "ns"; empty or "null" gives none; anything else is kept as written.
OptText _hopInterval(const OptText& text);

// "1", "true" or "yes", trimmed, any case.
bool _truthy(const OptText& text);

// The IP literals of a WireGuard DNS list, in order; host names are dropped.
QStringList _wgDnsIps(const OptText& text);

// AmneziaWG parameters under their normalised names ("jc", "s1", "h4", "i5", ...).
TextMap _awgFrom(const TextMap& map);

// "user:password", percent-encoded or in base64.
UserPass _userPass(const OptText& userInfo);

// Percent-decoding of a link component: escapes as UTF-8, a "%" without a valid escape stands
// for itself; none when the escapes are not valid UTF-8.
OptText decodeComponent(QStringView text);

// The name of a link: its fragment decoded as above, else the fallback (as a rule the host).
// Throws ConfigFormatException when the escapes are not valid UTF-8.
QString _frag(const QString& fragment, const QString& fallback);

// The same two operations over a URI reading's pairs (last value of a key wins, keys in order
// of first appearance), in time linear in the number of pairs however many keys they hold.
using QueryPairs = QList<QPair<QString, QString>>;
bool insecureFlagOf(const QueryPairs& params);
TextMap awgFromPairs(const QueryPairs& params);

// readUri; throws ConfigFormatException "bad link" when the reading refuses the link.
UriReading readOrThrow(const QString& link);

// User information of a link (or a part of it) decoded as decodeComponent does; throws
// ConfigFormatException when the escapes are not valid UTF-8.
QString decodedUserInfo(QStringView text);

// The fields every URI-shaped reader fills alike: type, server, port (the default when the link
// has none), the name from the fragment and the link itself.
ProxyProfile linkProfile(ProxyType type, const UriReading& r, const QString& link, int defaultPort);

// JSON from outside input, refused when nested deeper than maxDepth: text forms of nested
// values are printed recursively.
std::optional<Json> parseShallowJson(const QString& text, int maxDepth = 64);

}  // namespace harlix::links
