/*
 * Scores how alike two strings are and picks the best candidate for a word. closeMatch decodes the
 * word and each candidate to code points, and similarity turns the run lengths found by matched
 * into a ratio from 0 to 1.
 */
#include "engine_check/close_match.h"

#include <algorithm>
#include <cstddef>

namespace harlix::engine_check {

namespace {

// UTF-8 to code points; a stray byte stands for itself so every input gives some answer.
std::u32string codePoints(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // A sequence cut off by the end of the string counts as a single stray byte.
        if (i + extra >= s.size()) extra = 0;
        // Clearing extra on a bad continuation byte also ends this loop.
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) extra = 0;
        // The mask keeps the lead byte's payload bits: for C3 A9, C3 & 1F = 3, then 3 << 6 | 29 =
        // E9 (hex).
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += cp;
        i += 1 + extra;
    }
    return out;
}

// Sum of the lengths of the matching runs: the longest common run (earliest in a, then in b),
// then the same on what lies left and right of it.
std::size_t matched(const std::u32string& a, std::size_t alo, std::size_t ahi, const std::u32string& b,
                    std::size_t blo, std::size_t bhi) {
    if (alo >= ahi || blo >= bhi) return 0;
    std::size_t bestI = alo, bestJ = blo, best = 0;
    std::vector<std::size_t> prev(bhi - blo + 1, 0), cur(bhi - blo + 1, 0);
    for (std::size_t i = alo; i < ahi; ++i) {
        for (std::size_t j = blo; j < bhi; ++j) {
            // prev[j - blo] is the run ending one place earlier in both strings, so a match
            // extends it by one.
            const std::size_t k = a[i] == b[j] ? prev[j - blo] + 1 : 0;
            cur[j - blo + 1] = k;
            if (k > best) {
                best = k;
                bestI = i + 1 - k;
                bestJ = j + 1 - k;
            }
        }
        std::swap(prev, cur);
        std::fill(cur.begin(), cur.end(), 0);
    }
    if (best == 0) return 0;
    return best + matched(a, alo, bestI, b, blo, bestJ) + matched(a, bestI + best, ahi, b, bestJ + best, bhi);
}

}  // namespace

double similarity(const std::u32string& a, const std::u32string& b) {
    const std::size_t total = a.size() + b.size();
    if (total == 0) return 1.0;
    // "abcd" and "bcde" share the run "bcd": 2 * 3 / 8 = 0.75.
    return 2.0 * static_cast<double>(matched(a, 0, a.size(), b, 0, b.size())) / static_cast<double>(total);
}

std::optional<std::string> closeMatch(const std::string& word, const std::vector<std::string>& candidates,
                                      double cutoff) {
    const std::u32string w = codePoints(word);
    std::optional<std::string> best;
    double bestScore = 0;
    for (const std::string& c : candidates) {
        const double score = similarity(codePoints(c), w);
        if (score < cutoff) continue;
        if (!best || score > bestScore || (score == bestScore && c > *best)) {
            best = c;
            bestScore = score;
        }
    }
    return best;
}

}  // namespace harlix::engine_check
