// Turns the text tables (key -> language code -> text, JSON) into constant C++ data with an
// open-addressing hash index, so the app reads nothing at run time and a lookup is one probe run.
//
//   harlix-l10n-tables OUT.cpp NAME=FILE.json:LANG,LANG,... ...
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Column order of the tables; a table's languages are a prefix-free subset of these.
const std::vector<std::string> kColumns = {"en", "fa", "ru", "zh", "de", "es"};

struct Table {
    std::string name;  // "main", "shell", "tv"
    std::string file;
    std::vector<std::string> languages;
    Json rows;
};

[[noreturn]] void fail(const std::string& why) {
    std::cerr << "harlix-l10n-tables: " << why << "\n";
    std::exit(1);
}

// FNV-1a over the key's bytes; the lookup computes the same over the key's code units.
std::uint32_t keyHash(const std::string& key) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : key) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

bool isKey(const std::string& key) {
    if (key.empty() || !(key[0] >= 'a' && key[0] <= 'z')) return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::u32string decodeUtf8(const std::string& text, const std::string& where) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + extra > text.size() - 1) fail("bad UTF-8 in " + where);
        char32_t cp = extra == 0 ? c : c & (0x3f >> extra);
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d >> 6) != 2) fail("bad UTF-8 in " + where);
            cp = (cp << 6) | (d & 0x3f);
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// A UTF-16 literal of the text with every non-ASCII or special character escaped, and its
// length in UTF-16 code units.
std::string literal(const std::string& text, const std::string& where, std::size_t& units) {
    std::ostringstream out;
    out << "u\"";
    units = 0;
    char buf[16];
    for (char32_t cp : decodeUtf8(text, where)) {
        units += cp > 0xffff ? 2 : 1;
        if (cp == '"' || cp == '\\') {
            out << '\\' << static_cast<char>(cp);
        } else if (cp < 0x20 || cp == 0x7f) {
            std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned>(cp));
            out << buf;
        } else if (cp < 0x80) {
            out << static_cast<char>(cp);
        } else if (cp <= 0xffff) {
            if (cp >= 0xd800 && cp <= 0xdfff) fail("surrogate in " + where);
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(cp));
            out << buf;
        } else {
            std::snprintf(buf, sizeof buf, "\\U%08X", static_cast<unsigned>(cp));
            out << buf;
        }
    }
    out << '"';
    return out.str();
}

Table readTable(const std::string& spec) {
    Table t;
    const auto eq = spec.find('=');
    const auto colon = spec.rfind(':');
    if (eq == std::string::npos || colon == std::string::npos || colon < eq) fail("bad table spec " + spec);
    t.name = spec.substr(0, eq);
    t.file = spec.substr(eq + 1, colon - eq - 1);
    std::stringstream langs(spec.substr(colon + 1));
    for (std::string l; std::getline(langs, l, ',');) t.languages.push_back(l);
    std::ifstream in(t.file, std::ios::binary);
    if (!in) fail("cannot open " + t.file);
    try {
        t.rows = Json::parse(in);
    } catch (const std::exception& e) {
        fail(t.file + ": " + e.what());
    }
    if (!t.rows.is_object()) fail(t.file + ": not a JSON object");
    for (const auto& [key, row] : t.rows.items()) {
        const std::string where = t.file + " row " + key;
        if (!isKey(key)) fail(where + ": not a lower camel case ASCII key");
        if (!row.is_object()) fail(where + ": not an object");
        for (const auto& [lang, text] : row.items()) {
            bool known = false;
            for (const auto& l : t.languages) known = known || l == lang;
            if (!known) fail(where + ": unknown language " + lang);
            if (!text.is_string()) fail(where + ": " + lang + " is not a string");
        }
    }
    return t;
}

void emit(std::ostream& out, const Table& t) {
    const std::string id = "k" + std::string(1, static_cast<char>(t.name[0] - 32)) + t.name.substr(1);
    out << "const TextRow " << id << "Rows[] = {\n";
    std::vector<std::uint32_t> hashes;
    for (const auto& [key, row] : t.rows.items()) {
        hashes.push_back(keyHash(key));
        out << "    {\"" << key << "\", " << hashes.back() << "u, {";
        for (std::size_t c = 0; c < kColumns.size(); ++c) {
            bool inTable = false;
            for (const auto& l : t.languages) inTable = inTable || l == kColumns[c];
            const std::string text =
                inTable && row.contains(kColumns[c]) ? row[kColumns[c]].get<std::string>() : "";
            std::size_t units = 0;
            const std::string lit = literal(text, t.file + " row " + key, units);
            out << (c ? ", " : "") << "{" << lit << ", " << units << "}";
        }
        out << "}},\n";
    }
    out << "};\n";
    std::size_t slots = 16;
    while (slots < hashes.size() * 2) slots *= 2;
    std::vector<std::uint16_t> index(slots, 0);
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        std::size_t s = hashes[i] & (slots - 1);
        while (index[s] != 0) s = (s + 1) & (slots - 1);
        index[s] = static_cast<std::uint16_t>(i + 1);
    }
    out << "const std::uint16_t " << id << "Slots[] = {";
    for (std::size_t s = 0; s < slots; ++s) out << (s % 16 ? " " : "\n    ") << index[s] << ",";
    out << "\n};\n";
    out << "}  // namespace\n\n";
    out << "extern const TextTable " << id << "Table = {" << id << "Rows, " << hashes.size() << ", " << id
        << "Slots, " << slots - 1 << ", " << t.languages.size() << "};\n\n";
    out << "namespace {\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) fail("usage: harlix-l10n-tables OUT.cpp NAME=FILE.json:LANG,... ...");
    std::vector<Table> tables;
    for (int i = 2; i < argc; ++i) tables.push_back(readTable(argv[i]));
    std::set<std::string> seen;
    for (const auto& t : tables)
        for (const auto& [key, row] : t.rows.items())
            if (!seen.insert(key).second) fail(t.file + ": key " + key + " stands in two tables");

    std::ostringstream out;
    out << "// Generated from the text tables by harlix-l10n-tables; do not edit.\n"
        << "#include \"core/l10n/text_tables.h\"\n\n#include <cstdint>\n\n"
        << "namespace harlix::text_tables {\nnamespace {\n";
    for (const auto& t : tables) emit(out, t);
    out << "}  // namespace\n}  // namespace harlix::text_tables\n";

    const std::string text = out.str();
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) fail(std::string("cannot write ") + argv[1]);
    return 0;
}
