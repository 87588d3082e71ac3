#include "engine_check/engine_check.h"

namespace harlix::engine_check {

std::vector<Problem> checkDocument(const nlohmann::json&) { return {}; }

}  // namespace harlix::engine_check
