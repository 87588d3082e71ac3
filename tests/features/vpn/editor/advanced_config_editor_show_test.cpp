// The editor sheet through AT-SPI on Xvfb, as a screen reader drives it: the script beside this
// file runs `harlix-inspect editor show` under its own D-Bus session and reads the sheet's tree.
#include <gtest/gtest.h>

#include <string>

#include "support/net_namespace.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

TEST(EditorSheetScreenReader, ControlsEditsAndSave) {
    test::ScopedEnv path{"PYTHONPATH", (test::sourceDir() / "tests" / "support" / "a11y").string()};
    test::ScopedEnv bytecode{"PYTHONDONTWRITEBYTECODE", "1"};
    // Under the sanitizers, as the other display tests: libxkbcommon-x11 trips the strict string checks.
    test::ScopedEnv sanitizer{"ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1"};
    const test::RunResult r = test::runProgram(
        {"/usr/bin/python3",
         (test::sourceDir() / "tests/features/vpn/editor/advanced_config_editor_show_a11y.py").string(),
         "--program", (test::binaryDir() / "bin" / "harlix-inspect").string()});
    EXPECT_EQ(r.code, 0) << r.output << r.errors;
}

}  // namespace
}  // namespace harlix
