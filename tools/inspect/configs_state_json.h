#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "data/models/json.h"
#include "features/configs/configs_state.h"

namespace harlix::inspect {

// A JSON input the command refuses, with the reason printed.
struct Refusal {
    std::string text;
};

Json optText(const std::optional<QString>& value);
// A text member: absent or null is none; another JSON type is refused.
std::optional<QString> textOf(const Json& object, const char* key);
// A flag member: absent or null is false; another JSON type is refused.
bool flagOf(const Json& object, const char* key);
std::vector<PingedConfig> rowsOf(const Json& list, const char* what);
// A connect list's state as `harlix-inspect selection` reads it: the cache's groups and imported
// rows, "free", "stalled" and the flags.
ConfigsState configsStateOf(const Json& doc);

}  // namespace harlix::inspect
