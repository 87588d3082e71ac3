#include "support/xvfb_display.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "support/poll.h"

namespace harlix::test {

// Xvfb picks a free display itself and writes its number once it accepts clients: choosing a
// number here raced other tests' servers, and a server that lost the race left its client on
// the winner's display, which went away with the other test.
XvfbDisplay::XvfbDisplay(const TempDir& logDir, const std::string& screen) {
    const std::string numberFile = (logDir / "xvfb.display").string();
    ok_ = server_.start({"sh", "-c", "exec Xvfb -displayfd 3 -screen 0 \"$1\" -nolisten tcp 3>\"$2\"", "xvfb",
                         screen, numberFile},
                        (logDir / "xvfb.log").string()) &&
          pollUntil(
              [&] {
                  std::ifstream in(numberFile);
                  std::stringstream text;
                  text << in.rdbuf();
                  const std::string s = text.str();
                  if (s.empty() || s.back() != '\n') return false;
                  display_ = ":" + s.substr(0, s.size() - 1);
                  return true;
              },
              std::chrono::seconds(10));
}

}  // namespace harlix::test
