#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace harlix {

// Why a DNS server address is rejected. Callers only test for presence.
enum class DnsAddressError { empty, scheme, path, host, port };

QString toString(DnsAddressError error);  // "DnsAddressError.host"

// One DNS server address split into its parts.
struct DnsParts {
    QString type;                 // "udp", "tcp", "tls", "quic", "https", "h3", "local" or "dhcp"
    QString server;               // host name or IP literal without brackets; empty for "local" and "dhcp"
    std::optional<int> port;      // as written
    std::optional<QString> path;  // begins with "/"; only "https" and "h3" carry one

    // The written port, else the transport's usual one.
    int effectivePort() const;
};

// Exactly one of the two is set.
struct DnsParseResult {
    std::optional<DnsParts> parts;
    std::optional<DnsAddressError> error;
};

// The one grammar of DNS server addresses ("1.1.1.1", "tls://dns.example:853",
// "https://[2001:db8::1]/dns-query", "local", "dhcp://eth0"). Pure and thread-safe; the
// engine builder exposes these under its own name.
DnsParseResult parseDnsAddress(const QString& text);
std::optional<DnsAddressError> validateDnsAddress(const QString& text);
std::optional<DnsParts> dnsParts(const QString& text);
bool isEncryptedDns(const QString& text);  // valid and one of https, h3, tls, quic

// IPv4 dotted quad or IPv6 literal (no brackets, no zone id), strictly in their text forms.
bool isIpLiteral(const QString& host);
bool isIpv4Literal(QStringView text);
// RFC 4291 text form, with an optional dotted IPv4 tail.
bool isIpv6Literal(QStringView text);

}  // namespace harlix
