// harlix-inspect engine-check FILE...: holds engine documents to the engine's own option
// definitions, as the service does before it starts the engine. "-" reads standard input.
#include "tools/inspect/commands.h"

#include "engine_check/engine_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace harlix::inspect {

namespace {

// "-" takes standard input to its end and has no error path; a named file is read as raw bytes. On
// failure the reason goes into `error` and none is returned, while an empty file comes back as an
// empty string.
std::optional<std::string> readAll(const std::string& name, std::string* error) {
    if (name == "-") return std::string(std::istreambuf_iterator<char>(std::cin), {});
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        *error = std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        *error = "read failed";
        return std::nullopt;
    }
    return text.str();
}

}  // namespace

int engineCheckCommand(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" has size 1 and passes as a file name; "-x" or "--all" is refused before
        // anything is read.
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "harlix-inspect engine-check: unknown option %s\n", arg.c_str());
            return 2;
        }
        files.push_back(arg);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: harlix-inspect engine-check FILE... (\"-\" reads standard input)\n");
        return 2;
    }
    bool problems = false;
    bool unreadable = false;
    for (const std::string& name : files) {
        // Findings carry the file's name once two or more are given; with one file they start at
        // the path inside the document.
        const std::string prefix = files.size() > 1 ? name + ": " : "";
        std::string error;
        const std::optional<std::string> text = readAll(name, &error);
        if (!text) {
            std::fprintf(stderr, "harlix-inspect engine-check: cannot read %s: %s\n", name.c_str(),
                         error.c_str());
            // The failure is remembered and the loop goes on, so the other files are still
            // checked.
            unreadable = true;
            continue;
        }
        std::optional<engine_check::ParsedDocument> doc = engine_check::parseDocumentText(*text, &error);
        if (!doc) {
            std::fprintf(stderr, "harlix-inspect engine-check: %s is not JSON: %s\n", name.c_str(),
                         error.c_str());
            unreadable = true;
            continue;
        }
        engine_check::Report report = engine_check::checkDocumentReport(doc->document);
        // The parser's own warnings come first, then the check's.
        doc->warnings.insert(doc->warnings.end(), report.warnings.begin(), report.warnings.end());
        for (const auto& w : doc->warnings)
            std::fprintf(stderr, "%s%s: warning: %s\n", prefix.c_str(), w.path.c_str(), w.message.c_str());
        // Flushed before the problems are printed, so that when both streams go to one place a
        // document's warnings stand ahead of its problems.
        std::fflush(stderr);
        for (const auto& p : report.problems)
            std::printf("%s%s: %s\n", prefix.c_str(), p.path.c_str(), p.message.c_str());
        std::fflush(stdout);
        problems = problems || !report.problems.empty();
    }
    // Unreadable or non-JSON input outranks problems: with one such file and one that has problems
    // the code is 2, not 1. Warnings alone leave it 0.
    if (unreadable) return 2;
    return problems ? 1 : 0;
}

}  // namespace harlix::inspect
