// Reading a document's text as the engine reads its configuration file.
#include "engine_check/engine_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harlix::engine_check {
namespace {

using json = nlohmann::json;

// Feeds raw text to parseDocumentText and checks the document and warnings it returns, or the
// refusal and its reason. Readable rows are compared with a plain JSON text parsed by the library,
// which shows what a byte order mark, comments or repeated keys turn into. A repeated key is
// accepted with a warning, whereas malformed text gives no document at all.
struct TextRow {
    const char* name;
    std::string text;
    const char* document;               // the JSON it reads as
    std::vector<std::string> warnings;  // "path: message", in document order
};

// The comments row also holds "a//b" inside a string, where the slashes are data and must survive.
// Warning paths put a key that is not a plain word in brackets and quotes, as in ["a b"].
const TextRow kReadable[] = {
    {"plain", R"({"log":{"level":"info"}})", R"({"log":{"level":"info"}})", {}},
    {"byte-order-mark", "\xEF\xBB\xBF{\"log\":{}}", R"({"log":{}})", {}},
    {"comments",
     "{ // the log\n \"log\": /* quiet */ {\"level\": \"warn\"}, \"route\": {\"final\": \"a//b\"}\n}",
     R"({"log":{"level":"warn"},"route":{"final":"a//b"}})",
     {}},
    {"duplicate-member-last-wins",
     R"({"log":{"level":"info","level":"warn"}})",
     R"({"log":{"level":"warn"}})",
     {"log.level: duplicate JSON key \"level\" (the last one wins)"}},
    {"duplicate-inside-arrays",
     R"({"outbounds":[{"tag":"a"},{"type":"direct","tag":"b","tag":"c"}],"x":[[1,{"k":1,"k":2}]]})",
     R"({"outbounds":[{"tag":"a"},{"type":"direct","tag":"c"}],"x":[[1,{"k":2}]]})",
     {"outbounds[1].tag: duplicate JSON key \"tag\" (the last one wins)",
      "x[0][1].k: duplicate JSON key \"k\" (the last one wins)"}},
    {"duplicate-at-the-top",
     R"({"a b":1,"a b":2})",
     R"({"a b":2})",
     {"[\"a b\"]: duplicate JSON key \"a b\" (the last one wins)"}},
    {"same-name-in-different-objects", R"({"a":{"t":1},"b":{"t":1}})", R"({"a":{"t":1},"b":{"t":1}})", {}},
};

TEST(DocumentText, ReadsWhatTheEngineReads) {
    for (const TextRow& row : kReadable) {
        std::string error;
        const std::optional<ParsedDocument> parsed = parseDocumentText(row.text, &error);
        // An ASSERT, because the lines below dereference the optional.
        ASSERT_TRUE(parsed) << row.name << ": " << error;
        // Compares parsed values, so spacing and member order do not matter.
        EXPECT_EQ(parsed->document, json::parse(row.document)) << row.name;
        std::vector<std::string> warnings;
        for (const Problem& w : parsed->warnings) warnings.push_back(w.path + ": " + w.message);
        // The warnings are not sorted first, so their order is checked too.
        EXPECT_EQ(warnings, row.warnings) << row.name;
    }
}

TEST(DocumentText, RefusesWhatIsNotJsonWithTheReason) {
    // In the last row the byte C3 announces a two-byte UTF-8 sequence, but 28 is no continuation
    // byte.
    const std::pair<const char*, std::string> rows[] = {
        {"empty", ""},
        {"truncated", R"({"log":{)"},
        {"trailing-text", R"({} x)"},
        {"unclosed-comment", "{} /* open"},
        {"invalid-utf8", "{\"a\":\"\xC3\x28\"}"},
    };
    for (const auto& [name, text] : rows) {
        std::string error;
        // Even the empty text must leave a reason in error.
        EXPECT_FALSE(parseDocumentText(text, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

}  // namespace
}  // namespace harlix::engine_check
