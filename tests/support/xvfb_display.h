#pragma once

#include <string>

#include "support/child_program.h"
#include "support/test_paths.h"

namespace harlix::test {

// Xvfb on a display number of its own, ready once its socket exists; stopped by pid.
class XvfbDisplay {
public:
    // `screen` as Xvfb's -screen takes it: WIDTHxHEIGHTxDEPTH.
    explicit XvfbDisplay(const TempDir& logDir, const std::string& screen = "640x480x24");
    bool ok() const { return ok_; }
    const std::string& display() const { return display_; }  // ":N"

private:
    ChildProgram server_;
    std::string display_;
    bool ok_ = false;
};

}  // namespace harlix::test
