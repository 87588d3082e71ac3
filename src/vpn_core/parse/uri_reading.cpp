#include "vpn_core/parse/uri_reading.h"

#include "vpn_core/model/ascii_chars.h"
#include "vpn_core/model/dns_parts.h"
#include "vpn_core/parse/text_codec.h"

namespace harlix {

namespace {

// Bytes of the text with its valid escapes decoded; invalidEscape tells whether some "%" began
// no escape (it is then kept as written).
QByteArray unescapeBytes(QStringView text, bool plusAsBlank, bool* invalidEscape) {
    QByteArray out;
    out.reserve(text.size());
    qsizetype segment = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'%') {
            const int hi = i + 2 < n ? ascii::hexValue(text[i + 1]) : -1;
            const int lo = hi >= 0 ? ascii::hexValue(text[i + 2]) : -1;
            if (lo < 0) {
                *invalidEscape = true;
                continue;
            }
            out += text.mid(segment, i - segment).toUtf8();
            out += char(hi * 16 + lo);
            i += 2;
            segment = i + 1;
        } else if (plusAsBlank && c == u'+') {
            out += text.mid(segment, i - segment).toUtf8();
            out += ' ';
            segment = i + 1;
        }
    }
    out += text.mid(segment).toUtf8();
    return out;
}

bool needsDecoding(QStringView text, bool plusAsBlank) {
    for (QChar c : text)
        if (c == u'%' || (plusAsBlank && c == u'+')) return true;
    return false;
}

void lowerAscii(QString& s) {
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z') c = QChar(u + 32);
    }
}

}  // namespace

std::optional<QString> percentDecodeStrict(QStringView text) {
    if (!needsDecoding(text, false)) return text.toString();
    bool invalid = false;
    const QByteArray bytes = unescapeBytes(text, false, &invalid);
    if (invalid) return std::nullopt;
    return textcodec::decodeUtf8(bytes, textcodec::Bom::keep);
}

QString percentDecodeLenient(QStringView text, bool plusAsBlank) {
    if (!needsDecoding(text, plusAsBlank)) return text.toString();
    bool invalid = false;
    return QString::fromUtf8(unescapeBytes(text, plusAsBlank, &invalid));
}

bool isValidScheme(QStringView scheme) {
    if (scheme.isEmpty() || !ascii::isLetter(scheme[0].unicode())) return false;
    for (QChar c : scheme) {
        const char16_t u = c.unicode();
        if (!ascii::isLetter(u) && !ascii::isDigit(u) && u != '+' && u != '-' && u != '.') return false;
    }
    return true;
}

OptText UriReading::param(QStringView key) const {
    for (qsizetype i = params.size() - 1; i >= 0; --i)
        if (params[i].first == key) return params[i].second;
    return std::nullopt;
}

bool UriReading::hasParam(QStringView key) const {
    for (const auto& p : params)
        if (p.first == key) return true;
    return false;
}

TextMap UriReading::paramMap() const {
    TextMap map;
    for (const auto& p : params) map[p.first] = p.second;
    return map;
}

std::optional<UriReading> readUri(const QString& text) {
    UriReading r;
    const QStringView s(text);
    const qsizetype n = s.size();

    // Scheme: the part before the first ":" when no "/", "?" or "#" comes first.
    qsizetype pos = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (c == u':') {
            if (!isValidScheme(s.left(i))) return std::nullopt;
            r.scheme = s.left(i).toString();
            lowerAscii(r.scheme);
            pos = i + 1;
            break;
        }
        if (c == u'/' || c == u'?' || c == u'#') break;
    }

    // Fragment and query are cut first: neither can hold the other's delimiter before it.
    qsizetype end = n;
    const qsizetype hash = s.indexOf(u'#', pos);
    if (hash >= 0) {
        r.hasFragment = true;
        r.fragment = s.mid(hash + 1).toString();
        end = hash;
    }
    const qsizetype question = s.left(end).indexOf(u'?', pos);
    if (question >= 0) {
        r.hasQuery = true;
        r.query = s.mid(question + 1, end - question - 1).toString();
        end = question;
    }

    if (s.mid(pos, end - pos).startsWith(u"//")) {
        r.hasAuthority = true;
        const qsizetype authStart = pos + 2;
        qsizetype authEnd = s.left(end).indexOf(u'/', authStart);
        if (authEnd < 0) authEnd = end;
        QStringView authority = s.mid(authStart, authEnd - authStart);
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0) {
            r.hasUserInfo = true;
            r.userInfo = authority.left(at).toString();
            authority = authority.mid(at + 1);
        }
        QStringView portText;
        bool hasPortSep = false;
        if (authority.startsWith(u'[')) {
            const qsizetype close = authority.indexOf(u']');
            if (close < 0) return std::nullopt;
            const QStringView literal = authority.mid(1, close - 1);
            if (!isIpv6Literal(literal)) return std::nullopt;
            r.host = literal.toString();
            r.ipv6Host = true;
            const QStringView after = authority.mid(close + 1);
            if (!after.isEmpty()) {
                if (after[0] != u':') return std::nullopt;
                hasPortSep = true;
                portText = after.mid(1);
            }
        } else {
            const qsizetype colon = authority.indexOf(u':');
            const QStringView host = colon >= 0 ? authority.left(colon) : authority;
            for (QChar c : host)
                if (c == u'[' || c == u']') return std::nullopt;
            r.host = host.toString();
            if (colon >= 0) {
                hasPortSep = true;
                portText = authority.mid(colon + 1);
            }
        }
        lowerAscii(r.host);
        if (hasPortSep && !portText.isEmpty()) {
            int port = 0;
            for (QChar c : portText) {
                if (!ascii::isDigit(c.unicode())) return std::nullopt;
                port = port * 10 + (c.unicode() - '0');
                if (port > 65535) return std::nullopt;
            }
            r.port = port;
        }
        pos = authEnd;
    }
    r.path = s.mid(pos, end - pos).toString();

    if (r.hasQuery && !r.query.isEmpty()) {
        const QStringView q(r.query);
        qsizetype start = 0;
        while (start <= q.size()) {
            qsizetype amp = q.indexOf(u'&', start);
            if (amp < 0) amp = q.size();
            const QStringView element = q.mid(start, amp - start);
            if (!element.isEmpty()) {
                const qsizetype eq = element.indexOf(u'=');
                if (eq < 0)
                    r.params.append({percentDecodeLenient(element, true), QString()});
                else if (eq > 0)
                    r.params.append({percentDecodeLenient(element.left(eq), true),
                                     percentDecodeLenient(element.mid(eq + 1), true)});
            }
            start = amp + 1;
        }
    }
    return r;
}

}  // namespace harlix
