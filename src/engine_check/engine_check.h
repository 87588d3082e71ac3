#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harlix::engine_check {

// One problem the engine would have with a document: where ("outbounds[0].transport.type") and what.
struct Problem {
    std::string path;
    std::string message;
};

// Checks a whole engine document against the engine's own option definitions (the upstream engine
// plus our build's additions): unknown members (names matched as the engine folds them), coarse
// JSON types, unknown type/action values and duplicate tags. Empty when the engine accepts it.
std::vector<Problem> checkDocument(const nlohmann::json& document);

// The same check with what the engine accepts but a document of ours should not lean on: members
// that match a field only as the engine folds names ("Inbounds"), deprecated fields and values.
struct Report {
    std::vector<Problem> problems;
    std::vector<Problem> warnings;
};
Report checkDocumentReport(const nlohmann::json& document);

// Documents nested deeper than this are refused where they go deeper, not walked.
inline constexpr int kMaxDepth = 64;

// The name the definitions give the member of the engine struct that `member` decodes into, as the
// engine matches names (exact first, then folded): canonicalMemberName("Options", "Inbounds") is
// "inbounds". Nothing when the struct has no such member or is not known.
std::optional<std::string> canonicalMemberName(std::string_view structName, std::string_view member);

// The struct a whole document decodes into ("Options").
std::string rootStructName();

// Reads a document's text as the engine does: a UTF-8 byte order mark and // and /* */ comments are
// accepted. A member that appears twice is a warning (the last one is kept). Nothing, with the
// reason in *error, when the text is not JSON.
struct ParsedDocument {
    nlohmann::json document;
    std::vector<Problem> warnings;
};
std::optional<ParsedDocument> parseDocumentText(std::string_view text, std::string* error);

}  // namespace harlix::engine_check
