// The "did you mean" hints: the same choice as the engine's tooling makes (Python's difflib).
#include "engine_check/close_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harlix::engine_check {
namespace {

struct MatchRow {
    const char* name;
    std::string word;
    std::vector<std::string> candidates;
    double cutoff;
    std::optional<std::string> best;
};

const MatchRow kMatches[] = {
    {"closest-wins", "outbund", {"inbounds", "outbounds", "route"}, 0.75, "outbounds"},
    {"below-cutoff", "xyz", {"inbounds", "outbounds"}, 0.6, std::nullopt},
    {"exactly-at-cutoff", "abcd", {"bcde"}, 0.75, "bcde"},
    {"ties-go-to-the-alphabetically-last", "ab", {"bb", "ac"}, 0.0, "bb"},
    // counted over code points: "\u00e9t" and "et" share 1 of 4 (0.5), over bytes 1 of 5 (0.4)
    {"code-points-not-bytes", "\xC3\xA9t", {"et"}, 0.5, "et"},
    {"no-candidates", "a", {}, 0.0, std::nullopt},
};

TEST(CloseMatch, PicksTheMostAlikeCandidate) {
    for (const MatchRow& row : kMatches)
        EXPECT_EQ(closeMatch(row.word, row.candidates, row.cutoff), row.best) << row.name;
}

TEST(CloseMatch, CountsTheLongestRunFirstThenTheRestOnEitherSide) {
    // difflib's ratios: the longest common run is fixed first and only what lies on the same side
    // of it in both words can match further ("ab"/"ba": after "a", the "b"s are on opposite sides).
    EXPECT_DOUBLE_EQ(similarity(U"abcd", U"bcde"), 0.75);
    EXPECT_DOUBLE_EQ(similarity(U"ab", U"ba"), 0.5);
    EXPECT_DOUBLE_EQ(similarity(U"tcp_fast_open", U"tcp_fastopen"), 24.0 / 25.0);
    EXPECT_DOUBLE_EQ(similarity(U"", U""), 1.0);
    EXPECT_DOUBLE_EQ(similarity(U"abc", U""), 0.0);
}

}  // namespace
}  // namespace harlix::engine_check
