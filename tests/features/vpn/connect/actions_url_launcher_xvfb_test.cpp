// A subscription's pages reach the desktop's browser: the pointer menu's choice runs through the
// app's launcher to xdg-open, here a stand-in first on PATH that writes down what it was given,
// on a real X display. A link the actions refuse never reaches it.
#include "actions_fixture.h"

#include "support/poll.h"
#include "support/test_paths.h"
#include "support/xvfb_display.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace harlix::test {
namespace {

using namespace std::chrono_literals;

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Case {
    const char* name;
    const char* choice;  // a menu entry's key
    const char* opened;  // what xdg-open is handed
};

TEST(ActionsUrlLauncherTest, MenuChoicesReachXdgOpen) {
    TempDir dir("harlix-actions-xdg-open");
    XvfbDisplay x(dir);
    ASSERT_TRUE(x.ok());
    const auto bin = dir / "bin";
    std::filesystem::create_directories(bin);
    const auto log = dir / "opened.txt";
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n";
    }
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    ScopedEnv path("PATH", bin.string() + ":" + std::getenv("PATH"));
    ScopedEnv display("DISPLAY", x.display());
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "harlix-test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    ActionsWorld w;
    w.addSubs(Json::array({subItem("s1", "First", "https://sub.example/a", {vless(21, "S1")},
                                   QStringLiteral("tg://resolve?domain=help"))}));
    w.open();
    ActionParts parts = w.actions.context->parts;
    parts.openUrl = [](QUrl url) { return openUrlOnDesktop(url); };
    const ConnectActions actions = ConnectActions::make(w.screen.get(), parts);
    const auto has = [&](const std::string& line) {
        return readAll(log).find(line + "\n") != std::string::npos;
    };

    for (const Case& c : {Case{"webPage", "openSubPage", "https://sub.example/a"},
                          Case{"support", "subSupport", "tg://resolve?domain=help"}}) {
        const ConfigGroup g = *w.group(QStringLiteral("sub_s1"));
        w.dialogsShown.clear();
        w.run(actions.groups->subActionsMenu(QPointF(120, 80), g),
              {QString::fromLatin1(c.choice).toStdString()});
        ASSERT_FALSE(w.dialogsShown.empty()) << c.name;
        EXPECT_EQ(w.dialogsShown.front().value("dialog", ""), "menu") << c.name;
        EXPECT_EQ(w.dialogsShown.front()["at"], Json::array({120.0, 80.0})) << c.name;
        EXPECT_TRUE(pollUntil([&] { return has(c.opened); }, 10s)) << c.name << "\n" << readAll(log);
    }
    // Refused links are ignored before the launcher; a later allowed one shows the refused did
    // not come first.
    actions.groups->openSubPage(QStringLiteral("file:///etc/passwd"));
    actions.groups->openSubPage(QStringLiteral("https://sub.example/after"));
    ASSERT_TRUE(pollUntil([&] { return has("https://sub.example/after"); }, 10s)) << readAll(log);
    EXPECT_EQ(readAll(log).find("file:"), std::string::npos) << readAll(log);
}

}  // namespace
}  // namespace harlix::test
