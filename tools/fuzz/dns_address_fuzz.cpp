// One text through the DNS address grammar and the DNS entry readers.
#include "vpn_core/config_parser.h"
#include "vpn_core/dns_parts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const harlix::DnsParseResult r = harlix::parseDnsAddress(text);
    if (r.parts.has_value() == r.error.has_value()) std::abort();
    if (const std::optional<harlix::ProxyProfile> p = harlix::ConfigParser::parseDns(text)) {
        // The rebuilt link and address must read back to the same server.
        const std::optional<harlix::ProxyProfile> again = harlix::ConfigParser::parseDns(p->raw);
        if (!again || again->dnsServer != p->dnsServer || again->tag != p->tag) std::abort();
        if (!harlix::dnsParts(p->dnsServer.value_or(QString()))) std::abort();
    }
    return 0;
}
