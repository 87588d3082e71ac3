#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace harlix::engine_check {

// One problem the engine would have with a document: where ("outbounds[0].transport.type") and what.
struct Problem {
    std::string path;
    std::string message;
};

// Checks a whole engine document against the engine's own option definitions (the upstream engine
// plus our build's additions): unknown members (names matched as the engine folds them), coarse
// JSON types, unknown type/action values and duplicate tags. Empty when the engine accepts it.
std::vector<Problem> checkDocument(const nlohmann::json& document);

}  // namespace harlix::engine_check
