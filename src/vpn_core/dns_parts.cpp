/*
 * Turns a typed DNS server address into a transport type, host, optional port and optional path,
 * or into one error saying which part was refused. parseDnsAddress does all the work in a fixed
 * order: trim, special forms, scheme, path, then host and port. Its result carries either parts or
 * an error, and the smaller functions at the end each read one side of it. Nothing is looked up on
 * the network, and the only state kept between calls is compiled patterns.
 */
#include "vpn_core/dns_parts.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace harlix {

namespace {

// Digits only: a sign, blanks or a hexadecimal form are not a port.
std::optional<int> portNumber(QStringView text) {
    // The length cap keeps the sum below far inside qint64. "0000000053" is ten digits and gives
    // 53, while an eleventh digit is refused even if it is a leading zero.
    if (text.isEmpty() || text.size() > 10) return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return static_cast<int>(value);
}

bool isHostName(const QString& host) {
    // At least one dot is required, and the last label must start with a letter and have two or
    // more characters. So "dns.example" passes, while "router" and "1.2.3" do not.
    static const QRegularExpression name(
        QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)+[A-Za-z][A-Za-z0-9-]{1,62}$"));
    return host.size() <= 253 && name.match(host).hasMatch();
}

// Compares case-sensitively, so the caller must lower the scheme first. "http3" is folded into
// "h3" so that later checks know one spelling.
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
    // An explicit port wins over the transport's default. "local" and "dhcp" fall through to 53
    // like udp and tcp.
    if (port) return *port;
    if (type == QLatin1String("tls") || type == QLatin1String("quic")) return 853;
    if (type == QLatin1String("https") || type == QLatin1String("h3")) return 443;
    return 53;
}

bool isIpLiteral(const QString& host) {
    // A '%' marks an IPv6 scope id, which is refused here before QHostAddress can accept it.
    if (host.isEmpty() || host.contains(QLatin1Char('%'))) return false;
    QHostAddress addr;
    if (!addr.setAddress(host)) return false;
    if (addr.protocol() == QAbstractSocket::IPv4Protocol) {
        // QHostAddress also takes shorthand forms such as "1.2" or "0x7f.1"; only dotted quads count.
        static const QRegularExpression dotted(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){3}$"));
        return dotted.match(host).hasMatch();
    }
    return addr.protocol() == QAbstractSocket::IPv6Protocol;
}

DnsParseResult parseDnsAddress(const QString& input) {
    const QString text = input.trimmed();
    if (text.isEmpty()) return fail(DnsAddressError::empty);
    // Blanks inside the text count as a host error wherever they stand, even within a path.
    for (QChar c : text)
        if (c.isSpace()) return fail(DnsAddressError::host);
    if (text.compare(QLatin1String("local"), Qt::CaseInsensitive) == 0)
        return {DnsParts{QStringLiteral("local"), QString(), std::nullopt, std::nullopt}, std::nullopt};

    QString type = QStringLiteral("udp");
    QString rest = text;
    static const QRegularExpression schemed(QStringLiteral("^([A-Za-z0-9]+)://(.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = schemed.match(text);
    if (m.hasMatch()) {
        const QString scheme = m.captured(1).toLower();
        if (scheme == QLatin1String("dhcp"))
            return {DnsParts{QStringLiteral("dhcp"), QString(), std::nullopt, std::nullopt}, std::nullopt};
        const std::optional<QString> transport = transportOf(scheme);
        if (!transport) return fail(DnsAddressError::scheme);
        type = *transport;
        rest = m.captured(2);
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
        // For "[::1]:53" close is 4, so host is the three characters "::1" and after is ":53".
        host = rest.mid(1, close - 1);
        const QStringView after = QStringView(rest).mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':'))) return fail(DnsAddressError::host);
            port = portNumber(after.mid(1));
            if (!port) return fail(DnsAddressError::port);
        }
    } else {
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        // Several colons mean a bare IPv6 literal, which is kept whole without a port. A leading
        // colon also stays in host, so ":53" fails the host check below. "dns.example:5353" splits
        // at index 11.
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
