// A whole subscription body; every profile's source text goes through the identity keys too.
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/connection_keys.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const harlix::ProxyProfile& p : harlix::ConfigParser::parseSubscription(body)) {
        harlix::connKey(p.raw);
        harlix::serverKey(p.raw);
    }
    return 0;
}
