#pragma once

#include "data/models/json.h"

#include <functional>
#include <optional>

namespace harlix::inspect {

// Reads standard input a line at a time while turning the event loop, until its end or until
// `stopFd` (from stopSignalDescriptor) is readable. Each line that is not blank goes to `each`
// with its number, parsed (none when it is not JSON); a last line without its newline counts.
void readJsonLines(int stopFd, const std::function<void(const std::optional<Json>& call, int index)>& each);

}  // namespace harlix::inspect
