#pragma once

#include <string_view>

namespace harlix::engine_check {

// The engine's option definitions, compiled in from data/ so that no program reads them at run time:
// the upstream engine's structs and the additions of the engine build we ship.
std::string_view schemaJson();
std::string_view extensionsJson();

}  // namespace harlix::engine_check
