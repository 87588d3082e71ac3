#include "support/xvfb_display.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "support/poll.h"

namespace harlix::test {

XvfbDisplay::XvfbDisplay(const TempDir& logDir, const std::string& screen) {
    std::string socket;
    for (int n = 300 + getpid() % 300;; ++n) {
        socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (std::filesystem::exists(socket) ||
            std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            continue;
        display_ = ":" + std::to_string(n);
        break;
    }
    ok_ = server_.start({"Xvfb", display_, "-screen", "0", screen, "-nolisten", "tcp"},
                        (logDir / "xvfb.log").string()) &&
          pollUntil([&] { return std::filesystem::exists(socket); }, std::chrono::seconds(10));
}

}  // namespace harlix::test
