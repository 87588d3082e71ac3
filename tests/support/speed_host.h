#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/test_paths.h"

namespace harlix::test {

// The speed-test host name the app's measurements use in tests, which the namespace's hosts file
// maps to the endpoint.
inline constexpr char kSpeedHost[] = "speed.harlix.test";

// Makes the process's built-in values name kSpeedHost and its TLS clients trust the test CA.
// Call before the first measurement: both are read once and kept.
inline void useSpeedHost() {
    static const TempDir dir("harlix-speed-builtin");
    static const bool done = [] {
        const auto file = dir / "builtin.json";
        std::ofstream(file, std::ios::trunc) << "{\"speedTestHost\": \"" << kSpeedHost << "\"}\n";
        ::setenv("HARLIX_BUILTIN", file.c_str(), 1);
        ::setenv("HARLIX_EXTRA_CA", fixture("tls/ca.pem").c_str(), 1);
        return true;
    }();
    (void)done;
}

}  // namespace harlix::test
