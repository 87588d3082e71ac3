// The desktop opener hands a link to the browser through xdg-open, on a real X display; here a
// stand-in xdg-open first on PATH writes down what it was given.
#include "features/announcement/notice_link_opener.h"
#include "support/poll.h"
#include "support/test_paths.h"
#include "support/xvfb_display.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace harlix {
namespace {

using namespace std::chrono_literals;

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DesktopNoticeLinkOpener, GivesTheLinkToXdgOpen) {
    test::TempDir dir("harlix-xdg-open");
    test::XvfbDisplay x(dir);
    ASSERT_TRUE(x.ok());
    const auto bin = dir / "bin";
    std::filesystem::create_directories(bin);
    const auto log = dir / "opened.txt";
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n";
    }
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    test::ScopedEnv path("PATH", bin.string() + ":" + std::getenv("PATH"));
    test::ScopedEnv display("DISPLAY", x.display());
    test::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "harlix-test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    DesktopNoticeLinkOpener opener;
    ASSERT_TRUE(opener.open(QUrl(QStringLiteral("https://dl.test/harlix/1.4.6/"))));
    ASSERT_TRUE(opener.open(QUrl(QStringLiteral("https://example.com/news?a=1&b=2"))));
    // Each open is a process of its own: either may write first.
    const auto has = [&](const std::string& line) {
        return readAll(log).find(line + "\n") != std::string::npos;
    };
    EXPECT_TRUE(test::pollUntil(
        [&] { return has("https://dl.test/harlix/1.4.6/") && has("https://example.com/news?a=1&b=2"); }, 10s))
        << readAll(log);
}

}  // namespace
}  // namespace harlix
