#pragma once

#include <optional>
#include <string>
#include <vector>

namespace harlix::engine_check {

// The best of the candidates for a "did you mean" hint: the one most like word (the share of
// characters in common runs, 2*M/T, counted over code points), at least cutoff alike; the
// alphabetically last one among equals. Nothing when none is alike enough.
std::optional<std::string> closeMatch(const std::string& word, const std::vector<std::string>& candidates,
                                      double cutoff);

// The similarity above, 0..1.
double similarity(const std::u32string& a, const std::u32string& b);

}  // namespace harlix::engine_check
