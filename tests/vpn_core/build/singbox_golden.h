#pragma once

// Golden engine documents in tests/fixtures/builder/, compared exactly (member order included).
// Machine-dependent parts are written as placeholders in the files: "@RULES@" for the rules
// folder. HARLIX_UPDATE_GOLDEN=1 rewrites the files from the current output, which then has to
// be checked by hand before it is committed.
#include "data/models/json.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace harlix::test {

inline std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// placeholders: placeholder -> the value it stands for in this run.
inline void expectGolden(const Json& doc, const std::string& name,
                         const std::map<std::string, std::string>& placeholders = {}) {
    const auto path = fixture("builder/" + name);
    std::string actual = doc.dump(2) + "\n";
    for (const auto& [placeholder, value] : placeholders) actual = replaceAll(actual, value, placeholder);
    if (const char* update = std::getenv("HARLIX_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::ofstream(path) << actual;
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "missing golden file " << path;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, expected.str()) << name;
}

}  // namespace harlix::test
