// A live screen test's cases, each its own test: every case starts its own Xvfb and buses, so they
// run side by side instead of one after another inside a single test.
#pragma once

#include "support/net_namespace.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace harlix::test {

struct LiveCase {
    const char* name;          // what a failure names
    const char* unittestCase;  // Class.test_method of the script
};

inline void PrintTo(const LiveCase& c, std::ostream* out) { *out << c.name; }

// "in Persian, open and folded" -> "in_Persian_open_and_folded"
inline std::string liveCaseName(const ::testing::TestParamInfo<LiveCase>& info) {
    std::string out;
    for (const char* p = info.param.name; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p)))
            out += *p;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

// One case of a live script (a path under the source folder), the accessibility helpers on its
// import path, its screenshots kept under screenshots/<shots> in the build folder.
inline RunResult runLiveCase(const std::string& script, const std::string& shots,
                             const std::vector<std::string>& scriptArgs, const LiveCase& c) {
    std::vector<std::string> args = {
        "env",
        "PYTHONPATH=" + (sourceDir() / "tests/support/a11y").string(),
        "PYTHONDONTWRITEBYTECODE=1",
        "HARLIX_SCREENSHOT_DIR=" + (binaryDir() / "screenshots" / shots).string(),
        "/usr/bin/python3",
        (sourceDir() / script).string(),
    };
    args.insert(args.end(), scriptArgs.begin(), scriptArgs.end());
    args.push_back(c.unittestCase);
    return runProgram(args);
}

}  // namespace harlix::test
