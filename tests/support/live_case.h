// A live screen test's cases, each its own test: every case starts its own Xvfb and buses, so they
// run side by side instead of one after another inside a single test.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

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

}  // namespace harlix::test
