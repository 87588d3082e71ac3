// One editor JSON document applied to a record: an unknown protocol is the only refusal, and
// the record it gives must write its link or refuse with the model's exception alone.
#include "vpn_core/config_builder/config_format_exception.h"
#include "vpn_core/config_builder/manual_config.h"
#include "vpn_core/parse/config_parser_links.h"

#include <cstddef>
#include <cstdint>

using harlix::config_builder::ConfigFormatException;
using harlix::config_builder::ManualConfig;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<harlix::Json> doc = harlix::links::parseShallowJson(text);
    if (!doc || !doc->is_object()) return 0;
    std::optional<ManualConfig> c;
    try {
        c = ManualConfig::fromJson(*doc);
    } catch (const ConfigFormatException& e) {
        if (e.key() != QLatin1StringView("cfgErrJsonProtocol")) __builtin_trap();
        return 0;
    }
    c->toJson();
    c->fieldErrors();
    try {
        c->toShareUri();
    } catch (const ConfigFormatException&) {
    }
    return 0;
}
