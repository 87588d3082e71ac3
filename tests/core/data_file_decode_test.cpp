// The data file's reading: what the store's encode writes comes back whole, and every other input
// reads exactly as the general JSON parser reads it (string members only, none for no object).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "data/models/json.h"

namespace harlix {
namespace {

// What the data file read before it had a path of its own for its own format.
std::optional<StoreEntries> reference(const QByteArray& utf8) {
    auto json = parseJson(utf8);
    if (!json || !json->is_object()) return std::nullopt;
    StoreEntries entries;
    for (const auto& [k, v] : json->items())
        if (v.is_string()) entries[QString::fromStdString(k)] = QString::fromStdString(v.get<std::string>());
    return entries;
}

std::string describe(const std::optional<StoreEntries>& e) {
    if (!e) return "none";
    std::string out;
    for (const auto& [k, v] : *e) out += "[" + k.toStdString() + "=" + v.toStdString() + "]";
    return out;
}

TEST(DataFileDecode, ReadsAsTheJsonParserDoes) {
    const std::vector<QByteArray> inputs = {
        R"({})", R"(  { }  )", R"({"a":"1","b":"two"})", "{\n\t\"a\" : \"1\" ,\r\n \"b\":\"\"\n}",
        // Escapes, and the characters they stand for.
        R"({"e":"q\" s\\ sl\/ \b\f\n\r\t"})", R"({"u":"\u00e9\u4e2d\u0000x"})", R"({"p":"\ud83d\ude00"})",
        R"({"U":"\u00E9\uD83D\uDE00"})",
        // Raw UTF-8 of every length.
        "{\"r\":\"\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80\"}",
        // A key twice: one member, the last value, in the first place.
        R"({"a":"1","b":"2","a":"3"})",
        // Members that are not strings are left out, the object still reads.
        R"({"a":1,"b":"x","c":null,"d":[1,"2"],"e":{"f":"g"},"h":true})",
        // No object, or not JSON at all.
        R"([])", R"("a")", R"(1)", "", "   ", R"({"a":"1")", R"({"a":"1",})", R"({"a" "1"})",
        R"({"a":"1"} x)", R"({"a":"1"}})", R"({a:"1"})", R"({"a":'1'})",
        // Broken strings: bad escapes, lone or reversed surrogates, raw control characters.
        R"({"a":"\x"})", R"({"a":"\u12"})", R"({"a":"\ud83d"})", R"({"a":"\ude00\ud83d"})",
        R"({"a":"\ud83dx"})", "{\"a\":\"tab\there\"}", "{\"a\":\"nul\0\"}",
        // Malformed UTF-8: overlong, an encoded surrogate, past U+10FFFF, cut short, a stray byte.
        "{\"a\":\"\xC0\xAF\"}", "{\"a\":\"\xE0\x80\xAF\"}", "{\"a\":\"\xED\xA0\x80\"}",
        "{\"a\":\"\xF4\x90\x80\x80\"}", "{\"a\":\"\xE4\xB8\"}", "{\"a\":\"\x80\"}", "{\"a\":\"\xFF\"}",
        // A text that starts with U+FEFF (Qt reads it as a byte order mark and drops it).
        "{\"a\":\"\xEF\xBB\xBFx\"}", R"({"a":"\ufeffx"})",
        // A byte order mark before the object.
        "\xEF\xBB\xBF{\"a\":\"1\"}"};
    for (const QByteArray& in : inputs) {
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(describe(data_file::decode(in)), describe(reference(in)));
    }
    // Embedded NUL (raw bytes in the input, not a C string).
    const QByteArray withNul("{\"a\":\"x\\u0000y\"}");
    ASSERT_TRUE(data_file::decode(withNul));
    EXPECT_EQ(data_file::decode(withNul)->at(QStringLiteral("a")),
              QString(QStringLiteral("x")) + QChar(0) + 'y');
    const QByteArray rawNul("{\"a\":\"x\0y\"}", 12);
    EXPECT_EQ(describe(data_file::decode(rawNul)), describe(reference(rawNul)));
}

// Random maps of random text (control characters, quotes, backslashes, every plane) through the
// store's own writing come back as they were.
TEST(DataFileDecode, WhatEncodeWritesComesBackWhole) {
    std::mt19937 random(19);
    const std::vector<char32_t> pool = {0x0, 0x1,  0x1F, '"',    '\\',   '/',     'a',
                                        ' ', 0x7F, 0xE9, 0x4E2D, 0xFFFD, 0x1F600, 0x10FFFF};
    for (int round = 0; round < 200; ++round) {
        StoreEntries entries;
        const int members = int(random() % 6);
        for (int m = 0; m < members; ++m) {
            std::u32string key, value;
            for (int i = int(random() % 8); i > 0; --i) key += pool[random() % pool.size()];
            for (int i = int(random() % 40); i > 0; --i) value += pool[random() % pool.size()];
            entries[QString::fromUcs4(key.data(), qsizetype(key.size()))] =
                QString::fromUcs4(value.data(), qsizetype(value.size()));
        }
        const QByteArray written = data_file::encode(entries);
        SCOPED_TRACE(written.toStdString());
        const std::optional<StoreEntries> read = data_file::decode(written);
        ASSERT_TRUE(read);
        EXPECT_EQ(describe(read), describe(entries));
        EXPECT_EQ(describe(read), describe(reference(written)));
    }
}

}  // namespace
}  // namespace harlix
