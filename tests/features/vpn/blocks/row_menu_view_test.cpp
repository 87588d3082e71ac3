// The row's small pieces offscreen: the menu button and the info badge with their texts, roles
// and taps, the desktop spinner by input kind, the dot and the note.
#include <QColor>
#include <QQuickItem>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include "design/motion.h"
#include "design/tolmar_tokens.h"
#include "support/quick_loader.h"

// Loads the small row components together in one scene and checks them from C++. The scene's root
// republishes accessibility values as plain properties and counts taps, so the tests read results
// from the root and look up the pieces by object name for sizes and colours. Motion is set before
// each test and put back to unset afterwards.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_BlocksPlugin)

namespace harlix {
namespace {

// `Accessible` is an attached object, so its role and name cannot be read from C++ as ordinary
// properties of the item. The root binds them to its own properties, and the bindings keep them
// current when `language` changes.
constexpr char kScene[] = R"(
import QtQuick
import Harlix.Shell
import Harlix.Vpn.Blocks
Item {
    id: top
    property int taps: 0
    property string language: "en"
    readonly property int menuRole: menu.Accessible.role
    readonly property string menuName: menu.Accessible.name
    readonly property int badgeRole: badge.Accessible.role
    readonly property string badgeName: badge.Accessible.name
    readonly property int noteRole: note.Accessible.role
    Column {
        RowMenuButton { id: menu; locale: top.language; onTap: top.taps += 1 }
        InfoBadge { id: badge; locale: top.language }
        Spinner { objectName: "pointerSpinner" }
        Spinner { objectName: "remoteSpinner"; chrome: Shell.remoteChrome }
        Dot { objectName: "dot"; size: 10; color: "#00ff00" }
        Note { id: note; objectName: "note"; text: "<b>on</b>"; color: "white" }
    }
}
)";

class RowPieces : public ::testing::Test {
protected:
    void SetUp() override { Motion::setAppMedia(MotionMedia{true}); }
    void TearDown() override { Motion::setAppMedia(std::nullopt); }
};

TEST_F(RowPieces, NamesRolesAndTexts) {
    struct Case {
        const char* name;
        const char* language;
        const char* manage;
        const char* info;
    };
    const Case cases[] = {{"english", "en", "Manage", "info"},
                          {"persian", "fa", "\u0645\u062F\u06CC\u0631\u06CC\u062A",
                           "\u0627\u0637\u0644\u0627\u0639\u0627\u062A"},
                          {"german", "de", "Verwalten", "Info"}};
    for (const Case& c : cases) {
        test::QuickLoader view(QByteArray(kScene), QSize(300, 300));
        ASSERT_TRUE(view.loaded()) << c.name;
        // The language is changed after loading, so the names must follow through their bindings
        // and not just be right at creation.
        view.root()->setProperty("language", QString::fromUtf8(c.language));
        ASSERT_TRUE(view.waitFrame()) << c.name;
        QQuickItem* root = view.root();
        EXPECT_EQ(root->property("menuRole").toInt(), 0x2B /* Accessible.Button */) << c.name;
        EXPECT_EQ(root->property("menuName").toString(), QString::fromUtf8(c.manage)) << c.name;
        EXPECT_EQ(root->property("badgeRole").toInt(), 0x29 /* Accessible.StaticText */) << c.name;
        EXPECT_EQ(root->property("badgeName").toString(), QString::fromUtf8(c.info)) << c.name;
        auto* badgeText = view.require("infoBadgeText");
        EXPECT_EQ(badgeText->property("color").value<QColor>(), TolmarTokens::textFaint()) << c.name;
    }
}

TEST_F(RowPieces, MenuButtonTapsAndSizes) {
    test::QuickLoader view(QByteArray(kScene), QSize(300, 300));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    auto* menu = view.require("rowMenuButton");
    ASSERT_NE(menu, nullptr);
    // 16 of icon with 4 across and 6 down.
    EXPECT_DOUBLE_EQ(menu->width(), 24);
    // The height is the 16 of the icon plus 6 above and 6 below; the width is 16 plus 4 on either
    // side.
    EXPECT_DOUBLE_EQ(menu->height(), 28);
    // (12, 14) is the middle of the 24 by 28 button. It is mapped to the scene because the click
    // is sent to the window, not to the item.
    QTest::mouseClick(view.view(), Qt::LeftButton, {}, menu->mapToScene(QPointF(12, 14)).toPoint());
    EXPECT_EQ(view.root()->property("taps").toInt(), 1);

    struct Case {
        const char* name;
        const char* object;
        double side;
    };
    // The remote chrome enlarges the spinner by 1.2, from 14 to 16.8. That product is not exact in
    // floating point, so the sides are compared with a small tolerance.
    const Case spinners[] = {{"pointer", "pointerSpinner", 14}, {"remote", "remoteSpinner", 14 * 1.2}};
    for (const Case& c : spinners) {
        auto* spinner = view.require(QString::fromUtf8(c.object));
        ASSERT_NE(spinner, nullptr) << c.name;
        EXPECT_NEAR(spinner->width(), c.side, 1e-6) << c.name;
        EXPECT_NEAR(spinner->height(), c.side, 1e-6) << c.name;
    }
    auto* dot = view.require("dot");
    EXPECT_DOUBLE_EQ(dot->width(), 10);
    EXPECT_EQ(view.require("dotFill")->property("color").value<QColor>(), QColor(0, 255, 0));
    auto* note = view.require("note");
    // The note's text contains `<b>` tags on purpose. As plain text they are shown as characters
    // and never read as markup.
    EXPECT_EQ(note->property("textFormat").toInt(), 0 /* Text.PlainText */);
    EXPECT_EQ(view.root()->property("noteRole").toInt(), 0x29);
}

}  // namespace
}  // namespace harlix
