#pragma once

#include <string>
#include <string_view>

namespace harlix::engine_check {

// The engine's JSON decoder matches member names to its fields case-insensitively, as Go's
// bytes.EqualFold does for ASCII field names: ASCII letters in either case, and the two non-ASCII
// runes that fold onto ASCII letters, U+017F (long s) onto "s" and U+212A (Kelvin sign) onto "k".
// Two names are the same field to the engine exactly when their folded forms are equal.
std::string goFoldName(std::string_view name);

}  // namespace harlix::engine_check
