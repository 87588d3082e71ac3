// One configuration text into the editor's record, then through its JSON form and its writer.
// Nothing may leave fromUri; the writer and fromJson may refuse only with the model's exception.
#include "vpn_core/config_builder/config_format_exception.h"
#include "vpn_core/config_builder/manual_config.h"

#include <cstddef>
#include <cstdint>

using harlix::config_builder::ConfigFormatException;
using harlix::config_builder::ManualConfig;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::optional<ManualConfig> c;
    try {
        c = ManualConfig::fromUri(text);
    } catch (...) {
        __builtin_trap();
    }
    if (!c) return 0;
    c->fieldErrors();
    c->awgParams();
    try {
        const ManualConfig back = ManualConfig::fromJson(c->toJson());
        back.toJson();
    } catch (const ConfigFormatException&) {
        __builtin_trap();  // the document names the record's own protocol
    }
    try {
        const QString link = c->toShareUri();
        ManualConfig::fromUri(link);
    } catch (const ConfigFormatException&) {
    }
    return 0;
}
