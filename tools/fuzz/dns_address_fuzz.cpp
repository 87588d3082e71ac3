// One text through the DNS address grammar and the DNS entry readers.
#include "vpn_core/model/dns_parts.h"
#include "vpn_core/parse/config_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The same server: the link reading lower-cases a host name that a bare address keeps as
// typed, so only the host is compared without regard to case.
bool sameServer(const harlix::DnsParts& a, const harlix::DnsParts& b) {
    return a.type == b.type && a.server.compare(b.server, Qt::CaseInsensitive) == 0 && a.port == b.port &&
           a.path == b.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const harlix::DnsParseResult r = harlix::parseDnsAddress(text);
    if (r.parts.has_value() == r.error.has_value()) std::abort();
    if (const std::optional<harlix::ProxyProfile> p = harlix::ConfigParser::parseDns(text)) {
        // The rebuilt link must read back to the same server and name.
        const std::optional<harlix::DnsParts> parts = harlix::dnsParts(p->dnsServer.value_or(QString()));
        if (!parts) std::abort();
        const std::optional<harlix::ProxyProfile> again = harlix::ConfigParser::parseDns(p->raw);
        if (!again || again->hasName != p->hasName) std::abort();
        if (p->hasName && again->tag != p->tag) std::abort();
        const std::optional<harlix::DnsParts> partsAgain =
            harlix::dnsParts(again->dnsServer.value_or(QString()));
        if (!partsAgain || !sameServer(*parts, *partsAgain) || again->port != p->port) std::abort();
    }
    return 0;
}
