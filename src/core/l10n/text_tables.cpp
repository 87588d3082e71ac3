#include "core/l10n/text_tables.h"

#include <optional>

namespace harlix::text_tables {

namespace {

std::uint32_t unitOf(QChar c) { return c.unicode(); }
std::uint32_t unitOf(char c) { return static_cast<unsigned char>(c); }

// FNV-1a over the key's code units, as the generator hashes the ASCII keys; a key with a
// non-ASCII unit is no key of the tables.
template <typename View>
std::optional<std::uint32_t> hashOf(View key) {
    std::uint32_t h = 2166136261u;
    for (auto unit : key) {
        const std::uint32_t c = unitOf(unit);
        if (c >= 0x80) return std::nullopt;
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

template <typename View>
bool sameKey(View key, const char* stored) {
    qsizetype i = 0;
    for (auto unit : key) {
        if (stored[i] == '\0' || unitOf(unit) != static_cast<unsigned char>(stored[i])) return false;
        ++i;
    }
    return stored[i] == '\0';
}

}  // namespace

const TextRow* TextTable::find(QAnyStringView key) const {
    return key.visit([this](auto view) -> const TextRow* {
        const auto hash = hashOf(view);
        if (!hash) return nullptr;
        for (std::size_t s = *hash & slotMask;; s = (s + 1) & slotMask) {
            const std::uint16_t index = slots[s];
            if (index == 0) return nullptr;
            const TextRow& row = rows[index - 1];
            if (row.keyHash == *hash && sameKey(view, row.key)) return &row;
        }
    });
}

}  // namespace harlix::text_tables
