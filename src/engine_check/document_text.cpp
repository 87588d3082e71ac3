// Reading a document's text the way the engine reads its configuration file.
#include "engine_check/engine_check.h"

#include <set>

namespace harlix::engine_check {

namespace {

using json = nlohmann::json;

std::string quotedKey(const std::string& key) {
    // Escapes non-ASCII characters and replaces invalid UTF-8, where a plain dump would throw.
    return json(key).dump(-1, ' ', true, json::error_handler_t::replace);
}

// Where a value sits, written as the check writes paths.
std::string child(const std::string& path, const std::string& key) {
    // An empty key, or one starting with a digit or a dash, goes in brackets: child("a", "1b")
    // gives a["1b"].
    bool plain = !key.empty() && !(key[0] >= '0' && key[0] <= '9') && key[0] != '-';
    for (char c : key)
        plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '_' || c == '$' || c == '-');
    if (plain) return path.empty() ? key : path + "." + key;
    return path + "[" + quotedKey(key) + "]";
}

// One open object or array: an object tracks its current key and those seen so far, an array the
// index of its next element.
struct Frame {
    bool object = false;
    std::string path;
    std::set<std::string> keys;
    std::string key;
    std::size_t index = 0;
};

}  // namespace

std::optional<ParsedDocument> parseDocumentText(std::string_view text, std::string* error) {
    ParsedDocument out;
    std::vector<Frame> frames;
    auto pathHere = [&]() -> std::string {
        if (frames.empty()) return "";
        const Frame& f = frames.back();
        return f.object ? child(f.path, f.key) : f.path + "[" + std::to_string(f.index) + "]";
    };
    auto valueDone = [&] {
        if (!frames.empty() && !frames.back().object) ++frames.back().index;
    };
    json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start: {
                // The path has to be taken before the push, while the parent is still the top
                // frame.
                Frame f;
                f.object = event == json::parse_event_t::object_start;
                f.path = pathHere();
                frames.push_back(std::move(f));
                break;
            }
            case json::parse_event_t::key: {
                Frame& f = frames.back();
                f.key = parsed.get<std::string>();
                // The insert fails from the second occurrence on, so three equal keys give two
                // warnings.
                if (!f.keys.insert(f.key).second) {
                    const std::string where = child(f.path, f.key);
                    out.warnings.push_back(
                        {where.empty() ? "(root)" : where,
                         "duplicate JSON key " + quotedKey(f.key) + " (the last one wins)"});
                }
                break;
            }
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                if (!frames.empty()) frames.pop_back();
                // Runs after the pop, so that a closed container counts as one finished element of
                // the array around it.
                valueDone();
                break;
            case json::parse_event_t::value:
                valueDone();
                break;
        }
        // True keeps the value in the document; the callback just observes.
        return true;
    };
    try {
        // The last two flags make errors throw and let comments pass as whitespace.
        out.document = json::parse(text.begin(), text.end(), watch, true, true);
    } catch (const json::exception& e) {
        // A failed parse also drops the warnings gathered so far; the caller may pass no error
        // string.
        if (error != nullptr) *error = e.what();
        return std::nullopt;
    }
    return out;
}

}  // namespace harlix::engine_check
