#pragma once

#include <QAnyStringView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>

namespace harlix::text_tables {

// Columns of the tables, in the order of the texts of a row. The TV table fills only en and fa.
enum Column : int { en, fa, ru, zh, de, es };
inline constexpr int kColumnCount = 6;
inline constexpr const char* kColumnCodes[kColumnCount] = {"en", "fa", "ru", "zh", "de", "es"};

struct Text {
    const char16_t* data;
    std::size_t size;  // UTF-16 code units
};

struct TextRow {
    const char* key;
    std::uint32_t keyHash;
    Text texts[kColumnCount];

    // The text without a copy: it points into the program's constant data.
    QString text(Column column) const {
        const Text& t = texts[column];
        return QString::fromRawData(reinterpret_cast<const QChar*>(t.data), static_cast<qsizetype>(t.size));
    }
};

// Rows in their table order, with an open-addressing index over the key hashes (slot value: row
// index + 1, 0 for an empty slot).
struct TextTable {
    const TextRow* rows;
    std::size_t rowCount;
    const std::uint16_t* slots;
    std::size_t slotMask;
    int languageCount;  // 6, or 2 for the TV table

    std::span<const TextRow> all() const { return {rows, rowCount}; }
    // The row of the key, or null.
    const TextRow* find(QAnyStringView key) const;
};

// Generated at build time from main.json, shell.json and tv.json beside this header.
extern const TextTable kMainTable;
extern const TextTable kShellTable;
extern const TextTable kTvTable;

}  // namespace harlix::text_tables
