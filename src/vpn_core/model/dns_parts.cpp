#include "vpn_core/model/dns_parts.h"

#include "vpn_core/model/ascii_chars.h"

#include <QStringList>

namespace harlix {

namespace {

// Digits only: a sign, blanks or a hexadecimal form are not a port.
std::optional<int> portNumber(QStringView text) {
    if (text.isEmpty() || text.size() > 10) return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return static_cast<int>(value);
}

// Labels of letters, digits and inner hyphens, each followed by "."; then a last label that
// begins with a letter and has at least two characters.
bool isHostName(const QString& host) {
    if (host.size() > 253) return false;
    const QStringList labels = host.split(QLatin1Char('.'));
    if (labels.size() < 2) return false;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QString& label = labels.at(i);
        const bool last = i + 1 == labels.size();
        if (label.isEmpty() || label.size() > 63) return false;
        for (QChar c : label)
            if (!ascii::isAlnum(c) && c != QLatin1Char('-')) return false;
        if (last) {
            if (label.size() < 2 || !ascii::isLetter(label.front())) return false;
        } else if (!ascii::isAlnum(label.front()) || !ascii::isAlnum(label.back())) {
            return false;
        }
    }
    return true;
}

std::optional<QString> transportOf(const QString& scheme) {
    static const char* const kSame[] = {"udp", "tcp", "tls", "quic", "https", "h3"};
    for (const char* s : kSame)
        if (scheme == QLatin1String(s)) return scheme;
    if (scheme == QLatin1String("http3")) return QStringLiteral("h3");
    return std::nullopt;
}

DnsParseResult fail(DnsAddressError e) { return {std::nullopt, e}; }

}  // namespace

QString toString(DnsAddressError error) {
    switch (error) {
        case DnsAddressError::empty:
            return QStringLiteral("DnsAddressError.empty");
        case DnsAddressError::scheme:
            return QStringLiteral("DnsAddressError.scheme");
        case DnsAddressError::path:
            return QStringLiteral("DnsAddressError.path");
        case DnsAddressError::host:
            return QStringLiteral("DnsAddressError.host");
        case DnsAddressError::port:
            return QStringLiteral("DnsAddressError.port");
    }
    return QString();
}

int DnsParts::effectivePort() const {
    if (port) return *port;
    if (type == QLatin1String("tls") || type == QLatin1String("quic")) return 853;
    if (type == QLatin1String("https") || type == QLatin1String("h3")) return 443;
    return 53;
}

bool isIpv4Literal(QStringView s) {
    int parts = 0;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (true) {
        int value = 0;
        int digits = 0;
        while (i < n && ascii::isDigit(s[i].unicode())) {
            value = value * 10 + (s[i].unicode() - '0');
            if (++digits > 3) return false;
            ++i;
        }
        if (digits == 0 || value > 255) return false;
        if (++parts == 4) return i == n;
        if (i >= n || s[i] != u'.') return false;
        ++i;
    }
}

bool isIpv6Literal(QStringView s) {
    if (s.isEmpty()) return false;
    int groups = 0;
    bool compressed = false;
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (s.startsWith(u"::")) {
        compressed = true;
        i = 2;
        if (i == n) return true;
    } else if (s[0] == u':') {
        return false;
    }
    while (i < n) {
        qsizetype j = i;
        while (j < n && ascii::hexValue(s[j]) >= 0) ++j;
        if (j < n && s[j] == u'.') {
            // Dotted IPv4 tail, counted as two groups.
            if (!isIpv4Literal(s.mid(i))) return false;
            groups += 2;
            i = n;
            break;
        }
        if (j == i || j - i > 4) return false;
        ++groups;
        if (j == n) {
            i = n;
            break;
        }
        if (s[j] != u':') return false;
        if (j + 1 < n && s[j + 1] == u':') {
            if (compressed) return false;
            compressed = true;
            i = j + 2;
            if (i == n) break;
        } else {
            i = j + 1;
            if (i == n) return false;  // trailing single ":"
        }
    }
    return compressed ? groups <= 7 : groups == 8;
}

bool isIpLiteral(const QString& host) { return isIpv4Literal(host) || isIpv6Literal(host); }

DnsParseResult parseDnsAddress(const QString& input) {
    const QString text = input.trimmed();
    if (text.isEmpty()) return fail(DnsAddressError::empty);
    for (QChar c : text)
        if (c.isSpace()) return fail(DnsAddressError::host);
    if (text.compare(QLatin1String("local"), Qt::CaseInsensitive) == 0)
        return {DnsParts{QStringLiteral("local"), QString(), std::nullopt, std::nullopt}, std::nullopt};

    QString type = QStringLiteral("udp");
    QString rest = text;
    qsizetype schemeEnd = 0;
    while (schemeEnd < text.size() && ascii::isAlnum(text.at(schemeEnd))) ++schemeEnd;
    if (schemeEnd > 0 && QStringView(text).mid(schemeEnd).startsWith(QLatin1String("://"))) {
        const QString scheme = text.left(schemeEnd).toLower();
        if (scheme == QLatin1String("dhcp"))
            return {DnsParts{QStringLiteral("dhcp"), QString(), std::nullopt, std::nullopt}, std::nullopt};
        const std::optional<QString> transport = transportOf(scheme);
        if (!transport) return fail(DnsAddressError::scheme);
        type = *transport;
        rest = text.mid(schemeEnd + 3);
    }
    if (rest.isEmpty()) return fail(DnsAddressError::host);

    std::optional<QString> path;
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        const QString p = rest.mid(slash);
        rest = rest.left(slash);
        if (p != QLatin1String("/")) path = p;
        if (path && type != QLatin1String("https") && type != QLatin1String("h3"))
            return fail(DnsAddressError::path);
    }

    QString host;
    std::optional<int> port;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0) return fail(DnsAddressError::host);
        host = rest.mid(1, close - 1);
        const QStringView after = QStringView(rest).mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':'))) return fail(DnsAddressError::host);
            port = portNumber(after.mid(1));
            if (!port) return fail(DnsAddressError::port);
        }
    } else {
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon <= 0 || rest.count(QLatin1Char(':')) > 1) {
            host = rest;
        } else {
            host = rest.left(colon);
            port = portNumber(QStringView(rest).mid(colon + 1));
            if (!port) return fail(DnsAddressError::port);
        }
    }
    if (host.isEmpty()) return fail(DnsAddressError::host);
    if (!isIpLiteral(host) && !isHostName(host)) return fail(DnsAddressError::host);
    return {DnsParts{type, host, port, path}, std::nullopt};
}

std::optional<DnsAddressError> validateDnsAddress(const QString& text) { return parseDnsAddress(text).error; }

std::optional<DnsParts> dnsParts(const QString& text) { return parseDnsAddress(text).parts; }

bool isEncryptedDns(const QString& text) {
    const std::optional<DnsParts> parts = dnsParts(text);
    if (!parts) return false;
    const QString& t = parts->type;
    return t == QLatin1String("https") || t == QLatin1String("h3") || t == QLatin1String("tls") ||
           t == QLatin1String("quic");
}

}  // namespace harlix
