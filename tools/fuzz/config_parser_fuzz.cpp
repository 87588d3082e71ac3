// One configuration text through the dispatch and the identity keys.
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/connection_keys.h"

#include <cstddef>
#include <cstdint>

// The results are dropped, so only a crash or sanitizer report counts; the keys also run on text
// that parse refuses, and on the accepted profile's raw text, which may differ from the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<harlix::ProxyProfile> p = harlix::ConfigParser::parse(text);
    harlix::connKey(text);
    harlix::serverKey(text);
    harlix::ConfigParser::isInfoUri(text);
    harlix::ConfigParser::isAmneziaWgUri(text);
    harlix::ConfigParser::looksLikeHttpProxyLink(text);
    if (p) harlix::connKey(p->raw);
    return 0;
}
