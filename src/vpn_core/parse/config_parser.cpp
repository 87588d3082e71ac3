/*
 * Recognises configuration text by its scheme or shape and hands it to the matching reader. A
 * single text goes through a fixed chain of tests in parse; a subscription body is first unwrapped
 * from base64 if needed, then read as one document or line by line, with most lines going back
 * through parse. The link helpers cut a URI into its parts and raise ConfigFormatException on bad
 * form, which the entry points turn into "no profile". The only state that changes between calls
 * is a mutex-guarded memo of isInfoUri answers.
 */
#include "vpn_core/parse/config_parser.h"

#include "vpn_core/model/ascii_chars.h"
#include "vpn_core/parse/config_parser_bounds.h"
#include "vpn_core/parse/openvpn_profile.h"
#include "vpn_core/parse/text_codec.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <mutex>

namespace harlix {

namespace {

using parse_bounds::kMaxBody;
using parse_bounds::kMaxLink;
constexpr int kInfoMemoLimit = 500;

// The byte-order mark U+FEFF is not white space to QChar::isSpace, so it is tested separately.
bool isTrimmable(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }

bool startsWithAscii(const QString& text, QLatin1StringView prefix) {
    return text.startsWith(prefix, Qt::CaseSensitive);
}

// The text in lower case starts with the prefix (an ASCII lower-case text).
bool startsWithLowered(const QString& text, QLatin1StringView prefix) {
    // Case-insensitive matching folds characters and can accept more than lower-casing yields:
    // U+017F folds to "s" but is already lower case. The second test rejects such a match, and
    // runs only after the cheaper first one passes.
    return text.startsWith(prefix, Qt::CaseInsensitive) && text.left(prefix.size()).toLower() == prefix;
}

struct InfoMemo {
    std::mutex mutex;
    QHash<QString, bool> answers;
};

// The function-local static is built on first use, with initialisation that is thread-safe by the
// language, and is shared by all callers.
InfoMemo& infoMemo() {
    static InfoMemo memo;
    return memo;
}

// Decimal integer as the split's integer reader takes it: blanks around it and a sign allowed.
std::optional<qint64> readInteger(QStringView text) {
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty()) return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        // Anything this long is out of every port range; keep the value from overflowing.
        if (value < 100'000'000) value = value * 10 + (c.unicode() - '0');
    }
    // Digits after the cap are still validated but no longer added, so "1234567890" ends as
    // 123456789, still far above 65535.
    return negative ? -value : value;
}

// "scheme://" at the start: the text is meant as a link, whatever its scheme.
bool startsWithScheme(const QString& text) {
    const qsizetype sep = text.indexOf(QLatin1StringView("://"));
    // A name must precede the separator, and one longer than 32 characters does not count as a
    // scheme.
    if (sep <= 0 || sep > 32 || !ascii::isLetter(text[0])) return false;
    for (qsizetype i = 1; i < sep; ++i) {
        const char16_t u = text[i].unicode();
        if (!ascii::isAlnum(u) && u != u'+' && u != u'-' && u != u'.') return false;
    }
    return true;
}

// The span of a line without the characters _trim takes off, as offsets into all.
std::pair<qsizetype, qsizetype> trimmedSpan(QStringView all, qsizetype start, qsizetype end) {
    while (start < end && isTrimmable(all[start])) ++start;
    while (end > start && isTrimmable(all[end - 1])) --end;
    return {start, end};
}

bool containsSpace(const QString& text) {
    for (QChar c : text)
        if (c.isSpace()) return true;
    return false;
}

}  // namespace

QString ConfigParser::_trim(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmable(text[start])) ++start;
    while (end > start && isTrimmable(text[end - 1])) --end;
    // Text with nothing to trim is returned as an implicitly shared QString, without copying its
    // characters.
    if (start == 0 && end == text.size()) return text;
    return text.mid(start, end - start);
}

bool ConfigParser::_hasSchemePrefix(const QString& text, QStringView pattern) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const char16_t u = text[i].unicode();
        if (u != u'\t' && u != u'\n' && u != u'\r' && u != u' ') break;
        ++i;
    }
    // This length test keeps the indexing below within the text.
    if (n - i < pattern.size()) return false;
    for (qsizetype k = 0; k < pattern.size(); ++k, ++i) {
        char16_t u = text[i].unicode();
        if (u >= u'A' && u <= u'Z') u = static_cast<char16_t>(u + 32);
        if (u != pattern[k].unicode()) return false;
    }
    return true;
}

bool ConfigParser::isDnsUri(const QString& text) { return _hasSchemePrefix(text, u"dns://"); }

std::optional<ProxyProfile> ConfigParser::parse(const QString& text) {
    try {
        if (text.size() > kMaxBody) return std::nullopt;
        const QString t = _trim(text);
        // The shorter limit applies only to links; JSON, INI and other documents may run up to
        // kMaxBody.
        if (t.size() > kMaxLink && startsWithScheme(t)) return std::nullopt;
        // Some readers return several profiles; parse keeps the first and drops the rest, while
        // parseSubscription calls those readers itself to keep them all.
        const auto first = [](std::vector<ProxyProfile> list) -> std::optional<ProxyProfile> {
            if (list.empty()) return std::nullopt;
            return std::move(list.front());
        };
        if (startsWithAscii(t, QLatin1StringView("vless://"))) return _vless(t);
        if (startsWithAscii(t, QLatin1StringView("vmess://"))) return _vmess(t);
        if (startsWithAscii(t, QLatin1StringView("trojan://"))) return _trojan(t);
        if (startsWithAscii(t, QLatin1StringView("ss://"))) return _ss(t);
        if (startsWithAscii(t, QLatin1StringView("wireguard://")) ||
            startsWithAscii(t, QLatin1StringView("wg://")) || _hasSchemePrefix(t, u"awg://") ||
            _hasSchemePrefix(t, u"amneziawg://"))
            return _wireguardUri(t);
        if (startsWithAscii(t, QLatin1StringView("hysteria2://")) ||
            startsWithAscii(t, QLatin1StringView("hy2://")))
            return _hy2(t);
        // This scheme is used for two link forms, so the link's content decides which reader gets
        // it.
        if (_hasSchemePrefix(t, u"hysteria://")) return isHysteria1Link(t) ? _hysteria1(t) : _hy2(t);
        if (startsWithAscii(t, QLatin1StringView("tuic://"))) return _tuic(t);
        if (startsWithAscii(t, QLatin1StringView("anytls://"))) return _anytls(t);
        if (_hasSchemePrefix(t, u"socks://") || _hasSchemePrefix(t, u"socks5://") ||
            _hasSchemePrefix(t, u"socks4://") || _hasSchemePrefix(t, u"socks4a://"))
            return _socks(t);
        if (_hasSchemePrefix(t, u"ssh://")) return _ssh(t);
        if (_hasSchemePrefix(t, u"http://") || _hasSchemePrefix(t, u"https://")) {
            if (!_httpProxyShaped(t, true)) return std::nullopt;
            return _http(t);
        }
        if (_hasSchemePrefix(t, u"vpn://")) return first(_amnezia(t));
        if (_hasSchemePrefix(t, u"ssd://")) return first(_ssd(t));
        if (_hasSchemePrefix(t, u"ovpn://") || _hasSchemePrefix(t, u"openvpn://")) return _ovpn(t);
        if (startsWithLowered(t, QLatin1StringView("dnst://"))) return _dnst(t);
        if (startsWithLowered(t, QLatin1StringView("dns://"))) return _dns(t);
        // The INI test has to come before the JSON one, since an INI section header also begins
        // with "[".
        if (_looksLikeWgIni(t)) return _parseWgIni(t);
        if (t.startsWith(u'{') || t.startsWith(u'[')) return parseJson(t);
        if (t.contains(u'\n') && OpenVpnProfile::looksLikeOvpn(t)) return _ovpnText(t);
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

std::vector<ProxyProfile> ConfigParser::parseSubscription(const QString& body) {
    std::vector<ProxyProfile> out;
    // Refused before any copy is made, as a base64 body that decodes past the bound is.
    if (body.size() > kMaxBody) return out;
    try {
        QString b = _trim(body);
        const auto isJsonStart = [](const QString& t) { return t.startsWith(u'{') || t.startsWith(u'['); };
        // Decoding is tried only on a body that shows no readable form yet. If it fails, the body
        // goes on unchanged; if it succeeds, the result is trimmed again because the decoder keeps
        // a byte-order mark.
        if (!b.contains(QLatin1StringView("://")) && !isJsonStart(b) && !_looksLikeWgIni(b)) {
            if (std::optional<QString> decoded = _tryB64(b)) b = _trim(*decoded);
        }
        if (_looksLikeWgIni(b)) {
            if (std::optional<ProxyProfile> p = _parseWgIni(b)) out.push_back(std::move(*p));
            return out;
        }
        if (isJsonStart(b)) {
            const QByteArray utf8 = b.toUtf8();
            // Only a syntactically valid array is read as a list; any other text starting with "["
            // or "{" goes to parseJson for at most one profile.
            if (b.startsWith(u'[') && Json::accept(utf8.constBegin(), utf8.constEnd()))
                return _tryParseJsonList(b);
            if (std::optional<ProxyProfile> p = parseJson(b)) out.push_back(std::move(*p));
            return out;
        }
        if (OpenVpnProfile::looksLikeOvpn(b)) {
            if (std::optional<ProxyProfile> p = _ovpnText(b)) out.push_back(std::move(*p));
            return out;
        }
        const QStringView all(b);
        const qsizetype n = all.size();
        // Growing a vector of these large records costs more than reading short links; the
        // estimate is capped so that a body of empty lines reserves little.
        out.reserve(std::min<qsizetype>(all.count(u'\n') + 1, 65536));
        qsizetype start = 0;
        while (start < n) {
            qsizetype end = start;
            while (end < n && all[end] != u'\n' && all[end] != u'\r') ++end;
            const auto [from, to] = trimmedSpan(all, start, end);
            // Stepping over one terminator is enough for CRLF too: the line feed then ends an
            // empty span, which the next test drops.
            start = end + 1;
            // An overlong line is skipped whole, never cut short, and before it is copied into a
            // QString.
            if (from == to || to - from > kMaxLink) continue;
            const QString line = all.mid(from, to - from).toString();
            // One unreadable line never costs the others.
            try {
                // These two forms can hold several profiles, so they bypass parse, which would
                // return only the first.
                if (_hasSchemePrefix(line, u"vpn://")) {
                    for (ProxyProfile& p : _amnezia(line)) out.push_back(std::move(p));
                } else if (_hasSchemePrefix(line, u"ssd://")) {
                    for (ProxyProfile& p : _ssd(line)) out.push_back(std::move(p));
                } else if (std::optional<ProxyProfile> p = parse(line)) {
                    out.push_back(std::move(*p));
                }
            } catch (...) {
            }
        }
        // Gives back memory when the line count far exceeded the profiles found: 10 profiles in
        // room for 65536 shrink, since 65536 > 36, while 100 in room for 200 stay, since 200 is
        // not above 216.
        if (out.capacity() > 2 * out.size() + 16) out.shrink_to_fit();
    } catch (...) {
        // Only allocation can fail out here; keep what was read.
    }
    return out;
}

// Tells the older link form by two signs: no "@" in the authority, and at least one of its typical
// query keys.
bool ConfigParser::isHysteria1Link(const QString& text) {
    try {
        const QString t = _trim(text);
        const qsizetype sep = t.indexOf(QLatin1StringView("://"));
        if (sep < 0) return false;
        const QStringView rest = QStringView(t).mid(sep + 3);
        qsizetype end = rest.size();
        // The authority ends at the first "/", "?" or "#", so an "@" inside a query value or the
        // name does not count.
        for (qsizetype i = 0; i < rest.size(); ++i) {
            const QChar c = rest[i];
            if (c == u'/' || c == u'?' || c == u'#') {
                end = i;
                break;
            }
        }
        if (rest.left(end).contains(u'@')) return false;
        const TextMap query = _looseQuery(t);
        // The keys are in lower case because _looseQuery lowers them, so "upMbps" is found as
        // "upmbps". Presence is enough; the value may be empty.
        for (const char* key : {"auth", "obfsparam", "upmbps", "protocol", "peer"})
            if (query.find(QString::fromLatin1(key)) != query.end()) return true;
        return false;
    } catch (...) {
        return false;
    }
}

bool ConfigParser::isAmneziaWgUri(const QString& text) {
    try {
        if (_hasSchemePrefix(text, u"awg://") || _hasSchemePrefix(text, u"amneziawg://")) return true;
        if (!_hasSchemePrefix(text, u"wireguard://") && !_hasSchemePrefix(text, u"wg://") &&
            !_looksLikeWgIni(text))
            return false;
        // The expression is allocated once and never destroyed, so it stays usable during program
        // exit. The key must start the text or follow "?", "&" or white space: "Jc = 4" on its own
        // line matches, "abjc=4" does not.
        static const QRegularExpression& jc = *new QRegularExpression(
            QStringLiteral("(?:^|[?&\\n\\s])jc\\s*="), QRegularExpression::CaseInsensitiveOption);
        return jc.match(text).hasMatch();
    } catch (...) {
        return false;
    }
}

bool ConfigParser::isPlaceholderHost(const QString& host) {
    // Matching is exact apart from trimming, and IPv6 is expected without brackets, the form
    // _splitLink produces.
    const QString h = _trim(host);
    // The last one is a public resolver's address that information lines like to point at.
    return h == QLatin1StringView("127.0.0.1") || h == QLatin1StringView("0.0.0.0") ||
           h == QLatin1StringView("localhost") || h == QLatin1StringView("::1") ||
           h == QLatin1StringView("8.8.8.8");
}

bool ConfigParser::isInfoUri(const QString& text) {
    const QString t = _trim(text);
    if (t.isEmpty() || isDnsUri(t) || _hasSchemePrefix(t, u"ovpn://") || _hasSchemePrefix(t, u"openvpn://"))
        return false;
    InfoMemo& memo = infoMemo();
    {
        std::lock_guard<std::mutex> lock(memo.mutex);
        const auto it = memo.answers.constFind(t);
        if (it != memo.answers.constEnd()) return it.value();
    }
    // Parsed outside the lock: parse may take a while and never touches the memo.
    const std::optional<ProxyProfile> p = parse(t);
    // Text that gives no profile is answered false, and that answer is remembered as well.
    const bool answer = p && !p->server.isEmpty() && isPlaceholderHost(p->server);
    std::lock_guard<std::mutex> lock(memo.mutex);
    // The whole memo is dropped at once when full. The test precedes the insertion, so it can hold
    // 501 entries before the next new text clears it. Two threads may both have parsed the same
    // text; the second insertion just replaces the first.
    if (memo.answers.size() > kInfoMemoLimit) memo.answers.clear();
    memo.answers.insert(t, answer);
    return answer;
}

bool ConfigParser::_httpProxyShaped(const QString& link, bool requireUserOrName) {
    try {
        const SplitLink s = _splitLink(link);
        if (s.scheme != QLatin1StringView("http") && s.scheme != QLatin1StringView("https")) return false;
        // The port must be written out; no default is assumed from the scheme.
        if (!s.port) return false;
        if (!s.path.isEmpty() && s.path != QLatin1StringView("/")) return false;
        static const QStringList allowed = {
            QStringLiteral("sni"),
            QStringLiteral("peer"),
            QStringLiteral("insecure"),
            QStringLiteral("allowinsecure"),
            QStringLiteral("allow_insecure"),
            QStringLiteral("alpn"),
            QStringLiteral("fp"),
        };
        // One unknown key is enough to refuse the link, since ordinary web addresses often carry
        // queries of their own. The allowed names are in lower case to match the keys from
        // _looseQuery.
        for (const auto& [key, value] : s.query)
            if (!allowed.contains(key)) return false;
        if (requireUserOrName) {
            const bool hasUser = s.userInfo && !s.userInfo->isEmpty();
            if (!hasUser && s.fragment.isEmpty()) return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool ConfigParser::looksLikeHttpProxyLink(const QString& text) {
    try {
        const QString t = _trim(text);
        if (t.isEmpty() || containsSpace(t)) return false;
        if (!_httpProxyShaped(t, false)) return false;
        const SplitLink s = _splitLink(t);
        // Stricter than the check in parse: a name after "#" is not enough here, user information
        // must be present.
        return s.userInfo && !s.userInfo->isEmpty();
    } catch (...) {
        return false;
    }
}

std::optional<QString> ConfigParser::_tryB64(const QString& text) {
    const QString t = _trim(text);
    // Past this many alphabet characters the output would exceed the decoding bound.
    constexpr qsizetype kMaxEncoded = (kMaxBody / 3) * 4 + 4;
    // The one extra byte leaves room for the character that crosses the limit, so it is written
    // inside the buffer before the loop gives up.
    QByteArray clean(std::min(t.size(), kMaxEncoded + 1), Qt::Uninitialized);
    char* out = clean.data();
    char* const limit = out + kMaxEncoded + 1;
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        // White space is dropped, which lets line-wrapped base64 through; other control characters
        // and non-ASCII text end the attempt.
        if (u > u' ' && u < 128) {
            *out++ = static_cast<char>(u);
            if (out == limit) return std::nullopt;
        } else if (!c.isSpace()) {
            return std::nullopt;
        }
    }
    clean.truncate(out - clean.data());
    using namespace textcodec;
    std::optional<QByteArray> bytes = decodeBase64(clean, Alphabet::either, Padding::optional);
    // The size is checked again because the encoded limit rounds up: a bound of 300 bytes would
    // allow 404 characters, which can decode to 303.
    if (!bytes || bytes->size() > kMaxBody) return std::nullopt;
    return decodeUtf8(*bytes, Bom::keep);
}

QString ConfigParser::_pct(const QString& text) {
    // Decoding is all or nothing: one malformed escape leaves the entire text as written.
    std::optional<QString> decoded = percentDecodeStrict(text);
    return decoded ? std::move(*decoded) : text;
}

TextMap ConfigParser::_looseQuery(const QString& text) {
    const qsizetype question = text.indexOf(u'?');
    if (question < 0) return TextMap();
    qsizetype end = text.indexOf(u'#', question + 1);
    if (end < 0) end = text.size();
    const QStringView query = QStringView(text).mid(question + 1, end - question - 1);
    // The map's own look-ups are linear; a link may carry any number of keys.
    std::vector<std::pair<QString, QString>> entries;
    QHash<QString, std::size_t> slot;
    qsizetype start = 0;
    // The bound includes the end position, so a query ending in "&" yields one last empty element,
    // which is skipped.
    while (start <= query.size()) {
        qsizetype amp = query.indexOf(u'&', start);
        if (amp < 0) amp = query.size();
        const QStringView element = query.mid(start, amp - start);
        start = amp + 1;
        if (element.isEmpty()) continue;
        const qsizetype eq = element.indexOf(u'=');
        const QString key = _pct(element.left(eq < 0 ? element.size() : eq).toString()).toLower();
        QString value;
        if (eq >= 0) {
            QString right = element.mid(eq + 1).toString();
            // Plus signs become spaces before percent-decoding, so an escaped plus survives:
            // "a%2Bb+c" gives "a+b c".
            right.replace(u'+', u' ');
            value = _pct(right);
        }
        const auto it = slot.constFind(key);
        if (it != slot.constEnd()) {
            // A repeated key keeps its first position but takes the last value: "a=1&b=2&A=3"
            // gives a=3, then b=2. This also keeps the entries distinct, as the map built from
            // them requires.
            entries[*it].second = std::move(value);
        } else {
            slot.insert(key, entries.size());
            entries.emplace_back(key, std::move(value));
        }
    }
    return TextMap::fromDistinct(std::move(entries));
}

SplitLink ConfigParser::_splitLink(const QString& link) {
    const QString t = _trim(link);
    const qsizetype sep = t.indexOf(QLatin1StringView("://"));
    if (sep <= 0) throw ConfigFormatException("no scheme");
    SplitLink out;
    out.scheme = t.left(sep).toLower();
    QStringView rest = QStringView(t).mid(sep + 3);

    // The fragment comes off first, so that "@", "?" or "/" in a display name is not taken for
    // structure.
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) {
        out.fragment = _pct(rest.mid(hash + 1).toString());
        rest = rest.left(hash);
    }
    // Searching for the last "@" lets the user part contain one: "u:p@ss@host" gives "u:p@ss" and
    // "host".
    const qsizetype at = rest.lastIndexOf(u'@');
    if (at >= 0) {
        out.userInfo = rest.left(at).toString();
        rest = rest.mid(at + 1);
    }
    QStringView query;
    bool hasQuery = false;
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        hasQuery = true;
        query = rest.mid(question + 1);
        rest = rest.left(question);
    }
    const qsizetype slash = rest.indexOf(u'/');
    if (slash >= 0) {
        out.path = rest.mid(slash).toString();
        rest = rest.left(slash);
    }

    QStringView portText;
    bool hasPort = false;
    // Brackets are handled apart because the colons inside an IPv6 literal would be mistaken for
    // the port separator.
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0) throw ConfigFormatException("bad host");
        out.host = rest.mid(1, close - 1).toString();
        const QStringView after = rest.mid(close + 1);
        if (after.startsWith(u':')) {
            hasPort = true;
            portText = after.mid(1);
        }
    } else {
        const qsizetype colon = rest.lastIndexOf(u':');
        if (colon >= 0) {
            hasPort = true;
            portText = rest.mid(colon + 1);
            out.host = rest.left(colon).toString();
        } else {
            out.host = rest.toString();
        }
    }
    std::optional<qint64> port;
    if (hasPort) {
        port = readInteger(portText);
        // A colon with nothing after it also ends here, so "host:" is refused while "host" passes
        // without a port.
        if (!port) throw ConfigFormatException("invalid integer: " + portText.toString().toStdString());
    }
    if (out.host.isEmpty()) throw ConfigFormatException("no host");
    if (port) {
        // Both 0 and 65536 are refused. When no port was written, the field stays empty and the
        // caller decides what that means.
        if (*port < 1 || *port > 65535) throw ConfigFormatException("bad port");
        out.port = static_cast<int>(*port);
    }
    // The "?" was cut off above and is put back because _looseQuery starts reading after the first
    // one it finds.
    if (hasQuery) out.query = _looseQuery(QStringLiteral("?") + query.toString());
    return out;
}

}  // namespace harlix
