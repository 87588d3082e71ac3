// The tray icon's menu through the real widgets, offscreen (no desktop shows the icon here).
#include "platform/tray_icon.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace harlix {
namespace {

// The platform variable has to be set before the application is built, because Qt picks its
// platform plugin then. The application is made on the first call, shared by the tests and never
// deleted.
QApplication& widgetsApp() {
    // QApplication keeps a reference to argc and the argv pointer, so both must live as long as it
    // does.
    static int argc = 1;
    static char name[] = "harlix-test";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Separators have no key and set the last flag; the flag before it tells whether an item can be
// clicked.
const std::vector<TrayEntry> kMenu = {
    {"status", "Connected", false, false},
    {"status_config", "  Germany 1", false, false},
    {{}, {}, false, true},
    {"toggle_vpn", "Disconnect", true, false},
    {{}, {}, false, true},
    {"show_hide", "Show / Hide Harlix", true, false},
    {{}, {}, false, true},
    {"quit", "Quit Harlix", true, false},
};

TEST(TrayIcon, HoldsTheMenuItWasGivenAndReplacesItWhole) {
    widgetsApp();
    TrayIcon tray;
    tray.setMenu(kMenu);
    EXPECT_EQ(tray.menu(), kMenu);
    const std::vector<TrayEntry> shorter = {{"status", "Harlix", false, false},
                                            {"quit", "Quit Harlix", true, false}};
    tray.setMenu(shorter);
    EXPECT_EQ(tray.menu(), shorter);
    tray.setToolTip(QStringLiteral("Harlix \u00B7 Connected"));
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Harlix \u00B7 Connected"));
}

TEST(TrayIcon, AClickNamesTheItemsKeyAndDisabledItemsTakeNone) {
    widgetsApp();
    TrayIcon tray;
    std::vector<QString> clicked;
    QObject::connect(&tray, &TrayIcon::itemClicked,
                     [&clicked](const QString& key) { clicked.push_back(key); });
    tray.setMenu(kMenu);
    // The same menu answers three ways: an enabled item takes the click, a disabled one and an
    // unknown key refuse it.
    EXPECT_TRUE(tray._click(QStringLiteral("toggle_vpn")));
    EXPECT_FALSE(tray._click(QStringLiteral("status")));
    EXPECT_FALSE(tray._click(QStringLiteral("missing")));
    tray.setMenu(kMenu);  // the old actions are gone with their connections
    EXPECT_TRUE(tray._click(QStringLiteral("quit")));
    // One entry per accepted click: the refused ones sent nothing, and setting the menu twice did
    // not double the signal.
    EXPECT_EQ(clicked, (std::vector<QString>{"toggle_vpn", "quit"}));
}

TEST(TrayIcon, NoTrayOffscreen) {
    widgetsApp();
    EXPECT_FALSE(TrayIcon::available());
}

}  // namespace
}  // namespace harlix
