/*
 * Checks how DNS server addresses typed as text are split into type, server, port and path, and
 * which reason is given when one is refused. Two tables drive most of it: accepted inputs with
 * their expected parts, and rejected inputs with their expected error. Each row also goes through
 * the shorter helpers, which must agree with parseDnsAddress about the same text. Separate tests
 * cover host name lengths, the encrypted transports and the check for plain IP literals.
 */
#include "vpn_core/model/dns_parts.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace harlix;
using namespace std::string_view_literals;

namespace {

// `port` is what the input states and is null when it states none; `effectivePort` is the one to
// use, filled in from the type: 53 for udp and tcp, 853 for tls and quic, 443 for https and h3.
// The type "host-error-wins" is a marker for a row that must be refused, not a real type.
struct Accepted {
    const char* input;
    const char* type;
    const char* server;
    std::optional<int> port;
    std::optional<const char*> path;
    int effectivePort;
};

const Accepted kAccepted[] = {
    {"1.1.1.1", "udp", "1.1.1.1", std::nullopt, std::nullopt, 53},
    {"  9.9.9.9:53  ", "udp", "9.9.9.9", 53, std::nullopt, 53},
    {"udp://8.8.8.8:5353", "udp", "8.8.8.8", 5353, std::nullopt, 5353},
    {"tcp://dns.example.com", "tcp", "dns.example.com", std::nullopt, std::nullopt, 53},
    {"tls://dns.example.com", "tls", "dns.example.com", std::nullopt, std::nullopt, 853},
    {"TLS://[2001:db8::1]:853", "tls", "2001:db8::1", 853, std::nullopt, 853},
    {"quic://dns.example.net", "quic", "dns.example.net", std::nullopt, std::nullopt, 853},
    {"HTTPS://Dns.Example.com/dns-query", "https", "Dns.Example.com", std::nullopt, "/dns-query", 443},
    {"https://dns.example.com/", "https", "dns.example.com", std::nullopt, std::nullopt, 443},
    {"https://192.0.2.1:8443/q/a?x=1", "https", "192.0.2.1", 8443, "/q/a?x=1", 8443},
    {"h3://dns.example.com/dns-query", "h3", "dns.example.com", std::nullopt, "/dns-query", 443},
    {"http3://dns.example.com", "h3", "dns.example.com", std::nullopt, std::nullopt, 443},
    {"2001:db8::53", "udp", "2001:db8::53", std::nullopt, std::nullopt, 53},
    {"[2001:db8::53]", "udp", "2001:db8::53", std::nullopt, std::nullopt, 53},
    {"::ffff:192.0.2.5", "udp", "::ffff:192.0.2.5", std::nullopt, std::nullopt, 53},
    {"tls://[192.0.2.7]:853", "tls", "192.0.2.7", 853, std::nullopt, 853},
    {"1.1.1.1:065535", "udp", "1.1.1.1", 65535, std::nullopt, 65535},
    {"a-1.b2.example.co", "udp", "a-1.b2.example.co", std::nullopt, std::nullopt, 53},
    {"LOCAL", "local", "", std::nullopt, std::nullopt, 53},
    {"dhcp://eth0", "dhcp", "", std::nullopt, std::nullopt, 53},
    {"DHCP://anything at all/x", "host-error-wins", "", std::nullopt, std::nullopt, 0},
    {"dhcp://", "dhcp", "", std::nullopt, std::nullopt, 53},
};

TEST(DnsAddress, AcceptedFormsGiveTheirParts) {
    for (const Accepted& c : kAccepted) {
        SCOPED_TRACE(c.input);
        const DnsParseResult r = parseDnsAddress(QString::fromUtf8(c.input));
        if (QLatin1String(c.type) == QLatin1String("host-error-wins")) {
            // Whitespace is refused before the scheme is looked at.
            EXPECT_EQ(r.error, DnsAddressError::host);
            continue;
        }
        // Stops here on a refusal, because the lines below read the parts.
        ASSERT_TRUE(r.parts.has_value()) << (r.error ? toString(*r.error).toStdString() : "");
        EXPECT_FALSE(r.error.has_value());
        EXPECT_EQ(r.parts->type, QLatin1String(c.type));
        EXPECT_EQ(r.parts->server, QLatin1String(c.server));
        EXPECT_EQ(r.parts->port, c.port);
        // A missing path has to be null, not an empty string.
        if (c.path)
            EXPECT_EQ(r.parts->path, QString::fromUtf8(*c.path));
        else
            EXPECT_FALSE(r.parts->path.has_value());
        EXPECT_EQ(r.parts->effectivePort(), c.effectivePort);
        EXPECT_EQ(dnsParts(QString::fromUtf8(c.input))->server, r.parts->server);
        EXPECT_FALSE(validateDnsAddress(QString::fromUtf8(c.input)).has_value());
    }
}

// A plain C string would end at its first NUL, so the input is a view that carries its length.
struct Rejected {
    std::string_view input;  // may hold NUL
    DnsAddressError error;
};

// The reason depends on where the text breaks. "[2001:db8::1]853" lacks the colon after the
// bracket and is a host error, while "[2001:db8::1]:" has the colon but no number and is a port
// error. A path is refused for types that take none, such as tls and quic. The port of twenty
// nines is larger than a 64-bit integer and must be refused, not wrapped into range.
const Rejected kRejected[] = {
    {"", DnsAddressError::empty},
    {"   \t ", DnsAddressError::empty},
    {"1.1.1.1 8.8.8.8", DnsAddressError::host},
    {"sdns://AQcAAAAAAAAA", DnsAddressError::scheme},
    {"doh://dns.example.com", DnsAddressError::scheme},
    {"tls://dns.example.com/dns-query", DnsAddressError::path},
    {"1.1.1.1/dns-query", DnsAddressError::path},
    {"quic://dns.example.com/x", DnsAddressError::path},
    {"tls://", DnsAddressError::host},
    {"[2001:db8::1", DnsAddressError::host},
    {"[2001:db8::1]853", DnsAddressError::host},
    {"[]:53", DnsAddressError::host},
    {"1.1.1.1:0", DnsAddressError::port},
    {"1.1.1.1:65536", DnsAddressError::port},
    {"1.1.1.1:", DnsAddressError::port},
    {"1.1.1.1:+53", DnsAddressError::port},
    {"1.1.1.1:0x35", DnsAddressError::port},
    {"1.1.1.1:99999999999999999999", DnsAddressError::port},
    {"[2001:db8::1]:", DnsAddressError::port},
    {"[2001:db8::1]:70000", DnsAddressError::port},
    {":53", DnsAddressError::host},
    {"resolver", DnsAddressError::host},
    {"dns_server.example.com", DnsAddressError::host},
    {"-dns.example.com", DnsAddressError::host},
    {"dns.example.c", DnsAddressError::host},
    {"dns.example.1com", DnsAddressError::host},
    {"dns.example.com.", DnsAddressError::host},
    {"1.2", DnsAddressError::host},
    {"256.1.1.1", DnsAddressError::host},
    {"fe80::1%eth0", DnsAddressError::host},
    {"2001:db8::zz", DnsAddressError::host},
    {"https:///dns-query", DnsAddressError::host},
    {"::5\0\0\0\x0e\0\0\0\0+"sv, DnsAddressError::host},
    {"[2001:db8::1\0x]:53"sv, DnsAddressError::host},
    {"063:dbb:1:800:2:d1:8:20:dbb:1:800:2:db1:8:1:88:1:800:2:db1:db8:1:8::1:88:1:800:2:db1:b8:1:8::",
     DnsAddressError::host},
};

TEST(DnsAddress, RejectedFormsNameTheirReason) {
    for (const Rejected& c : kRejected) {
        // The length is passed explicitly so that bytes after a NUL reach the parser. Cut at the
        // NUL, "::5" would be a valid address and the row would test nothing.
        const QString input = QString::fromUtf8(c.input.data(), qsizetype(c.input.size()));
        SCOPED_TRACE(input.toStdString());
        const DnsParseResult r = parseDnsAddress(input);
        EXPECT_FALSE(r.parts.has_value());
        ASSERT_TRUE(r.error.has_value());
        // Compared as text so that a failure prints both reasons in words.
        EXPECT_EQ(toString(*r.error), toString(c.error));
        EXPECT_FALSE(dnsParts(input).has_value());
        EXPECT_FALSE(isEncryptedDns(input));
    }
}

// A label may have 63 characters but not 64, and the whole name has a limit of its own. The second
// half keeps each label short, so that only the total can be the cause of the refusal.
TEST(DnsAddress, HostNameLengthLimits) {
    const QString label63(63, QLatin1Char('a'));
    const QString label64(64, QLatin1Char('a'));
    EXPECT_TRUE(dnsParts(label63 + QStringLiteral(".example")).has_value());
    EXPECT_EQ(validateDnsAddress(label64 + QStringLiteral(".example")), DnsAddressError::host);
    // 4 labels of 61 + dots + "com" = 250 characters is allowed; one more label is too long.
    QString name;
    // Each turn adds 61 letters and a dot, so the name is 248 characters long after four turns and
    // ends in a dot, ready for a last label.
    for (int i = 0; i < 4; ++i) name += QString(61, QLatin1Char('b')) + QLatin1Char('.');
    EXPECT_TRUE(dnsParts(name + QStringLiteral("com")).has_value()) << name.size();
    // The eight characters added here bring the name to 256, over the 253 that DNS allows in text
    // form.
    EXPECT_EQ(validateDnsAddress(name + QStringLiteral("cde.fghi")), DnsAddressError::host);
}

TEST(DnsAddress, EncryptedTransports) {
    const struct {
        const char* input;
        bool encrypted;
    } cases[] = {
        {"1.1.1.1", false},
        {"tcp://1.1.1.1", false},
        {"local", false},
        {"dhcp://auto", false},
        {"tls://1.1.1.1", true},
        {"quic://dns.example.com", true},
        {"https://dns.example.com/dns-query", true},
        {"h3://dns.example.com", true},
        {"tls://bad host", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isEncryptedDns(QString::fromUtf8(c.input)), c.encrypted) << c.input;
}

}  // namespace

// Stricter than the address parser: brackets, zone names and ports are not part of a literal, so
// "[::1]" is refused here although a DNS address may contain it.
TEST(IpLiterals, OnlyThePlainTextForms) {
    const struct {
        std::string_view text;
        bool ip;
    } cases[] = {
        {"192.0.2.1", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"2001:db8::1", true},
        {"::", true},
        {"::1", true},
        {"FE80::A", true},
        {"1:2:3:4:5:6:7:8", true},
        {"::ffff:192.0.2.5", true},
        {"1:2:3:4:5:6:192.0.2.1", true},
        {"", false},
        {"1.2", false},
        {"256.1.1.1", false},
        {"1.1.1.1.", false},
        {"0001.1.1.1", false},
        {"0x7f.0.0.1", false},
        {"[::1]", false},
        {"fe80::1%eth0", false},
        {"1:2:3:4:5:6:7:8:9", false},
        {"1:2:3:4:5:6:7::8", false},
        {"1::2::3", false},
        {"1:2:3:4:5:6:7:", false},
        {":1:2:3:4:5:6:7", false},
        {"12345::1", false},
        {"::1.2.3", false},
        {"063:dbb:1:800:2:d1:8:20:dbb:1:800:2:db1:8:1:88:1:800:2:db1:db8:1:8::1:88:1:800:2:db1:b8:1:8::",
         false},
        {"::5\0+"sv, false},
        {"\xd9\xa1.1.1.1", false},  // an Arabic-Indic digit
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text.data(), qsizetype(c.text.size()));
        EXPECT_EQ(isIpLiteral(text), c.ip) << text.toStdString();
    }
}
