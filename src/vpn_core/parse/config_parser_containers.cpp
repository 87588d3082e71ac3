// Links that carry whole configurations: Amnezia "vpn://" documents and "ssd://" server lists.
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/config_parser_bounds.h"
#include "vpn_core/parse/config_parser_links.h"
#include "vpn_core/parse/json_reading.h"
#include "vpn_core/parse/openvpn_profile.h"
#include "vpn_core/parse/text_codec.h"

#include <QByteArray>

#include <zlib.h>

#include <array>

namespace harlix {

using namespace jsonread;

namespace {

// A container link is a few kilobytes; anything that inflates past this is refused, so a
// small link cannot make the reader allocate without end.
constexpr qsizetype kMaxInflated = parse_bounds::kMaxBody;

// tooLarge is kept apart from notCompressed because _amneziaDecode treats them differently: after
// notCompressed it goes on to the next reading of the same bytes, after tooLarge it gives the link
// up.
enum class Inflated { ok, notCompressed, tooLarge };

// Inflates through a fixed 64 KiB buffer. The result is left in out for ok alone; the other two
// outcomes leave it empty. Bytes after the end of the stream are ignored.
Inflated inflateCapped(QByteArrayView in, QByteArray& out) {
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return Inflated::notCompressed;  // zlib or gzip
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    out.clear();
    std::array<char, 64 * 1024> buf;
    Inflated result = Inflated::ok;
    // The whole input is set once and not refilled, so a stream that is cut short makes inflate
    // report Z_BUF_ERROR when it can get no further. That ends the loop as notCompressed.
    while (true) {
        zs.next_out = reinterpret_cast<Bytef*>(buf.data());
        zs.avail_out = static_cast<uInt>(buf.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            result = Inflated::notCompressed;
            break;
        }
        const qsizetype got = static_cast<qsizetype>(buf.size() - zs.avail_out);
        // Tested before the append, so out does not grow past the bound: 16777216 bytes are
        // accepted, one more makes the stream tooLarge.
        if (out.size() + got > kMaxInflated) {
            result = Inflated::tooLarge;
            break;
        }
        out.append(buf.data(), got);
        if (rc == Z_STREAM_END) break;
    }
    inflateEnd(&zs);
    if (result != Inflated::ok) out.clear();
    return result;
}

struct ContainerKind {
    const char* key;
    const char* label;
};

// The order is a preference: _amnezia takes the first kind that gives a profile, so an element
// with both "awg" and "wireguard" becomes AmneziaWG unless that part cannot be read.
constexpr std::array<ContainerKind, 5> kContainerKinds = {{
    {"awg", "AmneziaWG"},
    {"wireguard", "WireGuard"},
    {"xray", "Xray"},
    {"ssxray", "Shadowsocks"},
    {"openvpn", "OpenVPN"},
}};

ProxyProfile namedCopy(const ProxyProfile& p, const QString& name) {
    ProxyProfile::Changes c;
    c.tag = name;
    c.hasName = true;
    return p.copyWith(c);
}

// Absent and blank text both come back empty, so _ssd can test one condition before it falls back
// to another value.
QString trimmedText(const Json* object, const char* key) {
    return textAt(object, key).value_or(QString()).trimmed();
}

// Letters, digits and - _ . ! ~ * ' ( ) stay; everything else is escaped as UTF-8.
QString componentEncoded(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!~*'()"));
}

}  // namespace

// Tries three readings in turn: a four-byte length followed by a compressed stream, a compressed
// stream from the first byte, and plain UTF-8 text. Input that is not base64 throws, which
// _amnezia turns into an empty list; an oversized stream or a blank text gives none.
std::optional<QString> ConfigParser::_amneziaDecode(const QString& link) {
    const QString trimmed = link.trimmed();
    const qsizetype sep = trimmed.indexOf(QLatin1String("://"));
    // Without a scheme the whole trimmed text is taken as the body.
    const QString body = (sep < 0 ? trimmed : trimmed.mid(sep + 3)).trimmed();
    QString b64;
    b64.reserve(body.size());
    for (const QChar c : body)
        if (!c.isSpace()) b64.append(c);
    using namespace textcodec;
    const std::optional<QByteArray> decoded = decodeBase64(b64, Alphabet::either, Padding::dropped);
    if (!decoded) throw ConfigFormatException("container is not base64");
    const QByteArray& bytes = *decoded;

    QByteArray inflated;
    if (bytes.size() > 4) {
        // The prefix is the inflated length (big-endian); a claim past the bound is not this form.
        const quint32 declared = (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16) |
                                 (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
        // The bytes 00 00 10 00 declare 4096 and pass. A bare zlib stream commonly starts with 78,
        // which read as a length is at least 0x78000000, far above 0x01000000, so it goes straight
        // to the second reading. The number is just this filter; it is not compared with the
        // length that comes out.
        if (declared <= quint32(kMaxInflated)) {
            const Inflated r = inflateCapped(QByteArrayView(bytes).sliced(4), inflated);
            if (r == Inflated::tooLarge) return std::nullopt;
            // A stream that inflates but is not UTF-8 falls through to the readings below.
            if (r == Inflated::ok)
                if (std::optional<QString> text = decodeUtf8(inflated, Bom::strip)) return text;
        }
    }
    const Inflated whole = inflateCapped(QByteArrayView(bytes), inflated);
    if (whole == Inflated::tooLarge) return std::nullopt;
    if (whole == Inflated::ok)
        if (std::optional<QString> text = decodeUtf8(inflated, Bom::strip)) return text;

    // fromUtf8 puts replacement characters in place of malformed bytes and does not fail, so it is
    // left to the JSON reading in _amnezia to turn down arbitrary bytes.
    const QString plain = QString::fromUtf8(bytes);
    if (plain.trimmed().isEmpty()) return std::nullopt;
    return plain;
}

// Works in two passes: first the readable containers are collected, then they are named, because
// the form of the name depends on how many there are. A link that cannot be read gives an empty
// list, not an exception.
std::vector<ProxyProfile> ConfigParser::_amnezia(const QString& link) {
    try {
        const std::optional<QString> text = _amneziaDecode(link);
        if (!text) return {};
        const std::optional<Json> doc = links::parseShallowJson(*text);
        if (!doc || !doc->is_object()) return {};

        // hostName stands in for the name when there is no description member. A description that
        // is present but blank leaves the name empty, and the profiles then keep their own names.
        const Json* description = member(&*doc, "description");
        const Json* hostMember = member(&*doc, "hostName");
        const QString displayName =
            textOf(description ? description : hostMember).value_or(QString()).trimmed();
        const QString hostName = textOf(hostMember).value_or(QString());

        const Json* containers = member(&*doc, "containers");
        if (containers && !containers->is_array()) return {};

        std::vector<std::pair<ProxyProfile, const char*>> found;
        if (containers) {
            for (const Json& element : *containers) {
                if (!element.is_object()) continue;
                for (const ContainerKind& kind : kContainerKinds) {
                    const Json* m = member(&element, kind.key);
                    if (!m || !m->is_object()) continue;
                    if (std::optional<ProxyProfile> p =
                            _amneziaContainer(QString::fromLatin1(kind.key), *m, hostName)) {
                        found.emplace_back(std::move(*p), kind.label);
                        // One profile per element. A kind that is present but unreadable does not
                        // stop the search; the next kind in the table gets its turn.
                        break;
                    }
                }
            }
        }

        std::vector<ProxyProfile> out;
        out.reserve(found.size());
        for (auto& [profile, label] : found) {
            if (displayName.isEmpty()) {
                out.push_back(std::move(profile));
                continue;
            }
            // With the display name "Home", a single container is called "Home", while two become
            // "Home · AmneziaWG" and "Home · Xray".
            const QString name = found.size() == 1
                                     ? displayName
                                     : displayName + QStringLiteral(" · ") + QString::fromLatin1(label);
            out.push_back(_amneziaNamed(profile, name));
        }
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

// last_config is either a JSON object that holds the configuration text under "config", or that
// text itself. The kind decides which of the two is wanted and which reader gets it.
std::optional<ProxyProfile> ConfigParser::_amneziaContainer(const QString& kind, const Json& m,
                                                            const QString& hostName) {
    const QString source = textAt(&m, "last_config").value_or(QString());
    if (source.trimmed().isEmpty()) return std::nullopt;
    const std::optional<Json> decoded = links::parseShallowJson(source);
    const bool decodedObject = decoded && decoded->is_object();

    // Once last_config is a JSON object, a missing "config" means none; the JSON source is not
    // handed on as if it were configuration text.
    const auto configText = [&]() -> OptText {
        if (decodedObject) return textAt(&*decoded, "config");
        return source;
    };
    if (kind == QLatin1String("awg") || kind == QLatin1String("wireguard")) {
        OptText config = configText();
        if (!config) return std::nullopt;
        // The placeholder has to be filled in before the text is parsed, since the parser receives
        // nothing else that tells it the host.
        config->replace(QLatin1String("$SERVER_IP_ADDRESS"), hostName);
        return _parseWgIni(*config);
    }
    if (kind == QLatin1String("openvpn")) {
        const OptText config = configText();
        if (!config) return std::nullopt;
        return _ovpnText(*config);
    }
    if (kind == QLatin1String("xray") || kind == QLatin1String("ssxray")) {
        // The Xray kinds use the JSON object itself, not a text inside it, so bare text is
        // refused. The source goes along as the raw text of the profile.
        if (!decodedObject) return std::nullopt;
        return _fromJsonObject(*decoded, source);
    }
    return std::nullopt;
}

// Writes the name into the source text, in the form that suits its format, and reads the result
// again. If the format is not recognised or the second reading fails or throws, the profile is
// copied and just its name is changed.
ProxyProfile ConfigParser::_amneziaNamed(const ProxyProfile& profile, const QString& name) {
    try {
        std::optional<ProxyProfile> reread;
        if (profile.type == ProxyType::openvpn) {
            reread = _ovpn(OpenVpnProfile::toShareUri(profile.ovpnConfigText(), name));
        } else if (_looksLikeWgIni(profile.raw)) {
            reread = _parseWgIni(QStringLiteral("# Name = ") + name + QLatin1Char('\n') + profile.raw);
        } else if (profile.raw.startsWith(QLatin1Char('{')) || profile.raw.startsWith(QLatin1Char('['))) {
            if (std::optional<Json> doc = links::parseShallowJson(profile.raw); doc && doc->is_object()) {
                (*doc)["remarks"] = toStd(name);
                // The document is dumped again after "remarks" is set, so the raw text passed on
                // contains the new name as well.
                reread = _fromJsonObject(*doc, dumpJson(*doc));
            }
        }
        // A lone outbound ignores "remarks"; the container's name still has to stick.
        if (reread) return namedCopy(*reread, name);
    } catch (const std::exception&) {
    }
    return namedCopy(profile, name);
}

std::vector<ProxyProfile> ConfigParser::_ssd(const QString& link) {
    try {
        const qsizetype sep = link.indexOf(QLatin1String("://"));
        if (sep < 0) return {};
        const std::optional<QString> text = _tryB64(link.mid(sep + 3));
        if (!text) return {};
        const std::optional<Json> doc = links::parseShallowJson(*text);
        if (!doc || !doc->is_object()) return {};
        const Json* top = &*doc;
        const QString airport = trimmedText(top, "airport");
        const Json* servers = member(top, "servers");
        if (servers && !servers->is_array()) return {};

        std::vector<ProxyProfile> out;
        if (!servers) return out;
        for (const Json& s : *servers) {
            if (!s.is_object()) continue;
            const QString server = trimmedText(&s, "server");
            QString encryption = trimmedText(&s, "encryption");
            if (encryption.isEmpty()) encryption = trimmedText(top, "encryption");
            QString password = trimmedText(&s, "password");
            if (password.isEmpty()) password = trimmedText(top, "password");
            QString port = trimmedText(&s, "port");
            // Port 0 counts as not given, so the list's common port takes over, as it does for
            // encryption and password when the server leaves them blank.
            if (port.isEmpty() || port == QLatin1String("0")) port = trimmedText(top, "port");
            // An empty password is let through here; the server, the method and the port are
            // required.
            if (server.isEmpty() || encryption.isEmpty() || port.isEmpty()) continue;

            QString name = trimmedText(&s, "remarks");
            if (name.isEmpty()) name = server + QLatin1Char(':') + port;
            if (!airport.isEmpty()) name = airport + QStringLiteral(" - ") + name;

            // The URL alphabet without padding keeps "/", "+" and "=" out of the part before "@".
            // For example, "a:b" becomes "YTpi".
            const QByteArray credentials =
                (encryption + QLatin1Char(':') + password)
                    .toUtf8()
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
            QString query;
            if (const QString plugin = trimmedText(&s, "plugin"); !plugin.isEmpty()) {
                const QString options = trimmedText(&s, "plugin_options");
                // Plugin and options travel as one query value, with the semicolon escaped: "p"
                // with options "x=1" gives "p%3Bx%3D1".
                query = QStringLiteral("?plugin=") +
                        componentEncoded(options.isEmpty() ? plugin : plugin + QLatin1Char(';') + options);
            }
            // An IPv6 host needs brackets, or its colons could not be told from the one before the
            // port.
            const QString address =
                server.contains(QLatin1Char(':')) ? QLatin1Char('[') + server + QLatin1Char(']') : server;
            const QString ssLink = QStringLiteral("ss://") + QString::fromLatin1(credentials) +
                                   QLatin1Char('@') + address + QLatin1Char(':') + port + query +
                                   QLatin1Char('#') + componentEncoded(name);
            // The inner try confines a failure to one server; the outer one would throw away those
            // already read.
            try {
                if (std::optional<ProxyProfile> p = _ss(ssLink)) out.push_back(std::move(*p));
            } catch (const std::exception&) {
            }
        }
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace harlix
