#include "vpn_core/parse/config_parser_links.h"

#include "vpn_core/model/dns_parts.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/config_parser_bounds.h"
#include "vpn_core/parse/text_codec.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <string>
#include <unordered_map>
#include <vector>

namespace harlix::links {

namespace {

bool isAnyOf(const QString& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text == QLatin1String(w)) return true;
    return false;
}

bool isInsecureKey(const QString& key) {
    return key.size() <= 14 && isAnyOf(key.toLower(), {"allowinsecure", "insecure", "allow_insecure"});
}

bool isInsecureValue(const QString& value) {
    return value.size() <= 4 && isAnyOf(value.toLower(), {"1", "true", "yes"});
}

// Normalised AmneziaWG parameter name of a key, or empty.
QString awgName(const QString& key) {
    static const QSet<QString> names = {
        QStringLiteral("jc"), QStringLiteral("jmin"), QStringLiteral("jmax"), QStringLiteral("s1"),
        QStringLiteral("s2"), QStringLiteral("s3"),   QStringLiteral("s4"),   QStringLiteral("h1"),
        QStringLiteral("h2"), QStringLiteral("h3"),   QStringLiteral("h4"),   QStringLiteral("i1"),
        QStringLiteral("i2"), QStringLiteral("i3"),   QStringLiteral("i4"),   QStringLiteral("i5"),
    };
    QString k = key.toLower();
    k.remove(QLatin1Char('_')).remove(QLatin1Char('-'));
    return names.contains(k) ? k : QString();
}

bool isAwgKey(const QString& key) { return !awgName(key).isEmpty(); }

// The last pair of each distinct key that keep accepts, in order of the key's first appearance
// (what a map built from the pairs would hold), without a map's linear look-ups.
std::vector<const QPair<QString, QString>*> lastOfEachKey(const QueryPairs& params,
                                                          bool (*keep)(const QString&)) {
    std::vector<const QPair<QString, QString>*> out;
    QHash<QString, std::size_t> slot;
    for (const auto& pair : params) {
        if (!keep(pair.first)) continue;
        const auto it = slot.constFind(pair.first);
        if (it == slot.constEnd()) {
            slot.insert(pair.first, out.size());
            out.push_back(&pair);
        } else {
            out[*it] = &pair;
        }
    }
    return out;
}

// Later entries overwrite earlier ones; the result holds at most the 16 parameter names.
template <typename Pairs>
TextMap awgFromEntries(const Pairs& entries) {
    TextMap out;
    for (const auto& [key, value] : entries) {
        const QString name = awgName(key);
        if (name.isEmpty()) continue;
        const QString v = value.trimmed();
        if (v.isEmpty()) continue;
        out[name] = v;
    }
    return out;
}

// Reads a JSON member that may be missing or null as absent, like a map lookup would.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

XhttpExtra extraFrom(const Json* settings, const Json* inner) {
    const auto pick = [&](const char* key) -> const Json* {
        if (settings)
            if (const Json* v = member(*settings, key)) return v;
        return inner ? member(*inner, key) : nullptr;
    };
    XhttpExtra out;
    if (const Json* pad = pick("xPaddingBytes")) {
        if (pad->is_object()) {
            const Json& from = pad->contains("from") ? (*pad)["from"] : Json();
            const Json& to = pad->contains("to") ? (*pad)["to"] : Json();
            out.paddingBytes = asString(from) + QLatin1Char('-') + asString(to);
        } else {
            const QString text = asString(*pad);
            if (!text.isEmpty()) out.paddingBytes = text;
        }
    }
    if (const Json* headers = pick("headers"); headers && headers->is_object()) {
        for (auto it = headers->begin(); it != headers->end(); ++it)
            out.headers[QString::fromStdString(it.key())] = asString(it.value());
    }
    if (const Json* flag = pick("noGRPCHeader")) out.noGrpcHeader = flag->is_boolean() && flag->get<bool>();
    return out;
}

// Builds the document as the library's own reader would (member order kept, a repeated member
// keeps its first place and takes the last value), but finds repeated members through a hash:
// the ordered object's own look-up is linear, which makes wide objects quadratic to read.
class WideJsonBuilder : public nlohmann::json_sax<Json> {
public:
    std::optional<Json> result;

    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool value) override { return put(Json(value)); }
    bool number_integer(number_integer_t value) override { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
    bool string(string_t& value) override { return put(Json(std::move(value))); }
    bool binary(binary_t& value) override { return put(Json::binary(std::move(value))); }
    bool start_object(std::size_t) override {
        frames_.emplace_back(Json::object());
        return true;
    }
    bool key(string_t& value) override {
        frames_.back().key = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        frames_.emplace_back(Json::array());
        return true;
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    struct Frame {
        explicit Frame(Json v) : value(std::move(v)) {}
        Json value;
        std::string key;
        std::unordered_map<std::string, std::size_t> slots;
    };
    using Members = std::vector<std::pair<const std::string, Json>>;

    bool put(Json value) {
        if (frames_.empty()) {
            result = std::move(value);
            return true;
        }
        Frame& top = frames_.back();
        if (top.value.is_array()) {
            top.value.get_ref<Json::array_t&>().push_back(std::move(value));
            return true;
        }
        Members& members = top.value.get_ref<Json::object_t&>();
        const auto [it, inserted] = top.slots.try_emplace(top.key, members.size());
        if (inserted)
            members.emplace_back(top.key, std::move(value));
        else
            members[it->second].second = std::move(value);
        return true;
    }

    bool close() {
        Json value = std::move(frames_.back().value);
        frames_.pop_back();
        return put(std::move(value));
    }

    std::vector<Frame> frames_;
};

}  // namespace

OptText decodeComponent(QStringView text) {
    if (!text.contains(QLatin1Char('%'))) return text.toString();
    const auto hex = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') return u - '0';
        if (u >= 'a' && u <= 'f') return u - 'a' + 10;
        if (u >= 'A' && u <= 'F') return u - 'A' + 10;
        return -1;
    };
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        if (end > runStart) bytes += text.mid(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('%') || i + 2 >= text.size()) continue;
        const int hi = hex(text[i + 1]);
        const int lo = hex(text[i + 2]);
        if (hi < 0 || lo < 0) continue;
        flush(i);
        bytes += char(hi * 16 + lo);
        i += 2;
        runStart = i + 1;
    }
    flush(text.size());
    return textcodec::decodeUtf8(bytes, textcodec::Bom::strip);
}

QString _frag(const QString& fragment, const QString& fallback) {
    if (fragment.isEmpty()) return fallback;
    OptText name = decodeComponent(fragment);
    if (!name) throw ConfigFormatException("bad name encoding");
    return std::move(*name);
}

UriReading readOrThrow(const QString& link) {
    std::optional<UriReading> r = readUri(link);
    if (!r) throw ConfigFormatException("bad link");
    return std::move(*r);
}

QString decodedUserInfo(QStringView text) {
    OptText out = decodeComponent(text);
    if (!out) throw ConfigFormatException("bad user information encoding");
    return std::move(*out);
}

ProxyProfile linkProfile(ProxyType type, const UriReading& r, const QString& link, int defaultPort) {
    ProxyProfile p;
    p.type = type;
    p.server = r.host;
    p.port = r.port.value_or(defaultPort);
    p.tag = _frag(r.fragment, r.host);
    p.raw = link;
    p.hasName = true;
    return p;
}

std::optional<Json> parseShallowJson(const QString& text, int maxDepth) {
    const QByteArray bytes = text.toUtf8();
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return std::nullopt;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    WideJsonBuilder builder;
    if (!Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &builder) || !builder.result)
        return std::nullopt;
    return std::move(builder.result);
}

QStringList _alpn(const OptText& text) {
    QStringList out;
    if (!text || text->isEmpty()) return out;
    for (const QStringView part : QStringView(*text).split(QLatin1Char(','))) {
        const QStringView t = part.trimmed();
        if (!t.isEmpty()) out.append(t.toString());
    }
    return out;
}

bool _insecureFlag(const TextMap& query) {
    for (const auto& [key, value] : query)
        if (isInsecureKey(key) && isInsecureValue(value)) return true;
    return false;
}

bool insecureFlagOf(const QueryPairs& params) {
    const std::vector<const QPair<QString, QString>*> last = lastOfEachKey(params, isInsecureKey);
    for (const auto* pair : last)
        if (isInsecureValue(pair->second)) return true;
    return false;
}

EchSettings _echFrom(const OptText& text) {
    EchSettings out;
    QString value = text ? text->trimmed() : QString();
    value.replace(QLatin1Char(' '), QLatin1Char('+'));
    if (value.isEmpty()) return out;
    const qsizetype plus = value.indexOf(QLatin1Char('+'));
    if (plus > 0 && QStringView(value).mid(plus + 1).contains(QLatin1String("://"))) {
        out.queryServerName = value.left(plus);
        return out;
    }
    if (value.contains(QLatin1Char('.'))) {
        out.queryServerName = value;
        return out;
    }
    QString b64 = value;
    b64.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char('\t'));
    // Base64 from a link is decoded only up to 16 MiB of output.
    if (b64.size() / 4 * 3 > parse_bounds::kMaxBody) return out;
    using namespace textcodec;
    if (decodeBase64(b64, Alphabet::either, Padding::optional)) out.config = value.remove(QLatin1Char('='));
    return out;
}

XhttpExtra _xhttpExtra(const Json& settings) {
    if (!settings.is_object()) return {};
    const Json* inner = member(settings, "extra");
    return extraFrom(&settings, inner && inner->is_object() ? inner : nullptr);
}

XhttpExtra _xhttpExtraParam(const OptText& text) {
    if (!text || text->trimmed().isEmpty()) return {};
    const std::optional<Json> doc = parseShallowJson(*text);
    if (!doc || !doc->is_object()) return {};
    return extraFrom(nullptr, &*doc);
}

QString _net(const OptText& name) {
    if (!name) return QStringLiteral("tcp");
    const QString n = name->trimmed().toLower();
    if (isAnyOf(n, {"", "tcp", "raw", "none"})) return QStringLiteral("tcp");
    if (isAnyOf(n, {"ws", "websocket"})) return QStringLiteral("ws");
    if (isAnyOf(n, {"grpc", "gun"})) return QStringLiteral("grpc");
    if (isAnyOf(n, {"http", "h2"})) return QStringLiteral("http");
    if (isAnyOf(n, {"httpupgrade", "http-upgrade"})) return QStringLiteral("httpupgrade");
    if (isAnyOf(n, {"xhttp", "splithttp"})) return QStringLiteral("xhttp");
    throw ConfigFormatException("unsupported transport: " + name->toStdString());
}

QString _netH(const OptText& name, const OptText& headerType) {
    const QString n = _net(name);
    if (n == QLatin1String("tcp") && headerType && headerType->toLower() == QLatin1String("http"))
        return QStringLiteral("http");
    return n;
}

QString _vlessEnc(const OptText& text) {
    if (!text) return {};
    const QString t = text->trimmed();
    return t.startsWith(QLatin1String("mlkem768x25519plus.")) ? t : QString();
}

Sip003Plugin _sip003(const OptText& text) {
    const QString t = text ? text->trimmed() : QString();
    if (t.isEmpty()) return {};
    const qsizetype semi = t.indexOf(QLatin1Char(';'));
    const QString name = (semi < 0 ? t : t.left(semi)).trimmed().toLower();
    const QString options = semi < 0 ? QString() : t.mid(semi + 1).trimmed();
    Sip003Plugin out;
    if (isAnyOf(name, {"obfs-local", "simple-obfs", "obfs"}))
        out.plugin = QStringLiteral("obfs-local");
    else if (isAnyOf(name, {"v2ray-plugin", "v2ray"}))
        out.plugin = QStringLiteral("v2ray-plugin");
    else if (isAnyOf(name, {"none", ""}))
        return {};
    else
        throw ConfigFormatException("unsupported ss plugin: " + name.toStdString());
    if (!options.isEmpty()) out.options = options;
    return out;
}

QStringList _hopPorts(const QString& text) {
    QStringList out;
    for (const QStringView rawPart : QStringView(text).split(QLatin1Char(','))) {
        const QStringView part = rawPart.trimmed();
        if (part.isEmpty()) continue;
        qsizetype cut = -1;
        for (qsizetype i = 0; i < part.size(); ++i)
            if (part[i] == QLatin1Char('-') || part[i] == QLatin1Char(':')) {
                cut = i;
                break;
            }
        QStringView first = part;
        QStringView second = part;
        if (cut >= 0) {
            first = part.left(cut);
            second = part.mid(cut + 1);
            for (qsizetype i = 0; i < second.size(); ++i)
                if (second[i] == QLatin1Char('-') || second[i] == QLatin1Char(':')) {
                    second = second.left(i);
                    break;
                }
        }
        bool okStart = false;
        bool okEnd = false;
        const int start = first.trimmed().toInt(&okStart);
        const int end = second.trimmed().toInt(&okEnd);
        if (!okStart || !okEnd || start < 1 || end > 65535 || end < start)
            throw ConfigFormatException("bad hop port range: " + part.toString().toStdString());
        out.append(QString::number(start) + QLatin1Char(':') + QString::number(end));
    }
    return out;
}

HopAuthority _splitHopAuthority(const QString& link) {
    HopAuthority unchanged{link, {}};
    const qsizetype sep = link.indexOf(QLatin1String("://"));
    if (sep < 0) return unchanged;
    const qsizetype authStart = sep + 3;
    qsizetype authEnd = link.size();
    for (qsizetype i = authStart; i < link.size(); ++i) {
        const QChar c = link[i];
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) {
            authEnd = i;
            break;
        }
    }
    const QStringView authority = QStringView(link).mid(authStart, authEnd - authStart);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    const qsizetype hostStart = authStart + at + 1;
    const QStringView hostPort = QStringView(link).mid(hostStart, authEnd - hostStart);
    qsizetype colon = -1;
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0) throw ConfigFormatException("bad host");
        colon = hostPort.indexOf(QLatin1Char(':'), close);
    } else {
        colon = hostPort.lastIndexOf(QLatin1Char(':'));
    }
    if (colon < 0) return unchanged;
    const QStringView portText = hostPort.mid(colon + 1);
    if (!portText.contains(QLatin1Char(',')) && !portText.contains(QLatin1Char('-'))) return unchanged;
    QStringList ranges = _hopPorts(portText.toString());
    if (ranges.isEmpty()) return unchanged;
    const QStringView firstStart = QStringView(ranges.first()).left(ranges.first().indexOf(QLatin1Char(':')));
    const qsizetype portPos = hostStart + colon + 1;
    QString rebuilt = link.left(portPos);
    rebuilt += firstStart;
    rebuilt += QStringView(link).mid(authEnd);
    return {rebuilt, std::move(ranges)};
}

OptText _hopInterval(const OptText& text) {
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty() || t == QLatin1String("null")) return std::nullopt;
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (ok) return QString::number(n) + QLatin1Char('s');
    return t;
}

bool _truthy(const OptText& text) { return text && isAnyOf(text->trimmed().toLower(), {"1", "true", "yes"}); }

QStringList _wgDnsIps(const OptText& text) {
    QStringList out;
    if (!text) return out;
    const QString& t = *text;
    qsizetype i = 0;
    while (i < t.size()) {
        while (i < t.size() && (t[i] == QLatin1Char(',') || t[i].isSpace())) ++i;
        const qsizetype start = i;
        while (i < t.size() && t[i] != QLatin1Char(',') && !t[i].isSpace()) ++i;
        if (i > start) {
            const QString part = t.mid(start, i - start);
            if (isIpLiteral(part)) out.append(part);
        }
    }
    return out;
}

TextMap _awgFrom(const TextMap& map) { return awgFromEntries(map); }

TextMap awgFromPairs(const QueryPairs& params) {
    std::vector<std::pair<QString, QString>> entries;
    for (const auto* pair : lastOfEachKey(params, isAwgKey)) entries.emplace_back(pair->first, pair->second);
    return awgFromEntries(entries);
}

UserPass _userPass(const OptText& userInfo) {
    if (!userInfo || userInfo->isEmpty()) return {};
    const QString decoded = ConfigParser::_pct(*userInfo);
    const auto cut = [](const QString& text) -> UserPass {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        return {text.left(colon), text.mid(colon + 1)};
    };
    if (decoded.contains(QLatin1Char(':'))) return cut(decoded);
    const std::optional<QString> b64 = ConfigParser::_tryB64(*userInfo);
    if (b64 && b64->contains(QLatin1Char(':')) && !b64->contains(QChar(0xFFFD))) return cut(*b64);
    return {decoded, std::nullopt};
}

}  // namespace harlix::links
