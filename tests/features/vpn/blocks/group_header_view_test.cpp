// The group header, the pinned section header and the sheet form offscreen: what shows at which
// width, the bar's fill and tone, the chevrons in both directions, plain titles, and the taps.
#include <QColor>
#include <QQuickItem>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include "design/motion.h"
#include "design/tolmar_tokens.h"
#include "support/quick_loader.h"

// Renders the group header, the pinned section header and the sheet form from small QML scenes and
// checks what a user would see and click. Each case loads its own scene, waits for a frame so that
// the layout is settled, and then looks items up by objectName. Signals are counted in properties
// on the scene's root, which the tests read back after sending mouse clicks. The fixture keeps
// motion off for the length of each test.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_BlocksPlugin)

namespace harlix {
namespace {

class HeaderViews : public ::testing::Test {
protected:
    // The tests read widths and rotations after a single frame and do not wait for animations to
    // end.
    void SetUp() override { Motion::setAppMedia(MotionMedia{true}); }
    // Clears the process-wide setting, so that tests outside this fixture do not inherit motion
    // off.
    void TearDown() override { Motion::setAppMedia(std::nullopt); }
};

// Builds the scene by joining text: fields lands inside the GroupHeader after the meta property,
// so it must be empty or hold QML assignments separated by semicolons. The title carries markup on
// purpose, to show that it is displayed as typed. Mirroring is set on the root and reaches the
// header through childrenInherit.
QByteArray groupScene(int width, const char* fields, bool rightToLeft) {
    return QByteArray(
               "import QtQuick\nimport Harlix.Vpn.Blocks\nimport Harlix.Shell\nItem {\n"
               "  LayoutMirroring.enabled: ") +
           (rightToLeft ? "true" : "false") +
           "\n  LayoutMirroring.childrenInherit: true\n"
           "  property int taps: 0\n"
           "  GroupHeader { objectName: \"header\"; width: " +
           QByteArray::number(width) + "; title: '<b>Work</b>'; count: 12; meta: '3 GB left'; " + fields +
           "\n    onTap: parent.taps += 1 }\n}\n";
}

TEST_F(HeaderViews, GroupHeaderByWidthAndUsage) {
    struct Case {
        const char* name;
        int width;
        const char* fields;
        bool meta, bar;
        double fillWidth;  // of 96
        QColor fill;
        bool ended;
    };
    // The bar is 96 wide and its fill shows what is left: 0.9 used gives 96 * 0.1 = 9.6, 0.2 used
    // gives 76.8, and 1.3 is clamped to an empty fill. The meta text depends on the width alone,
    // while the bar also needs usage. Remote input at 700 is under its limit of 620 * 1.2 = 744,
    // so both are hidden.
    const Case cases[] = {
        {"wide, half used", 800, "hasUsage: true; usedFraction: 0.5", true, true, 48,
         TolmarTokens::successTone(), false},
        {"wide, 0.9 used", 800, "hasUsage: true; usedFraction: 0.9", true, true, 9.6,
         TolmarTokens::warningTone(), false},
        {"wide, past all used", 800, "hasUsage: true; usedFraction: 1.3", true, true, 0,
         TolmarTokens::pingBad(), false},
        {"ended", 800, "hasUsage: true; usedFraction: 0.2; endedText: 'Expired'", true, true, 76.8,
         TolmarTokens::pingBad(), true},
        {"narrow: neither meta nor bar", 600, "hasUsage: true; usedFraction: 0.5", false, false, 0, QColor(),
         false},
        {"wide without usage: meta only", 800, "", true, false, 0, QColor(), false},
        {"remote input at 700 is narrow", 700,
         "hasUsage: true; usedFraction: 0.5; chrome: Shell.remoteChrome", false, false, 0, QColor(), false},
    };
    for (const Case& c : cases) {
        test::QuickLoader view(groupScene(c.width, c.fields, false), QSize(900, 100));
        ASSERT_TRUE(view.loaded()) << c.name;
        ASSERT_TRUE(view.waitFrame()) << c.name;
        // The item is looked up in narrow cases too: it stays in the scene and only its visibility
        // changes.
        EXPECT_EQ(view.require("groupMeta")->isVisible(), c.meta) << c.name;
        auto* bar = view.require("groupUsageBar");
        EXPECT_EQ(bar->isVisible(), c.bar) << c.name;
        // Size, colour and position matter only when the bar shows, so the hidden cases leave them
        // unchecked and their table values are placeholders.
        if (c.bar) {
            auto* fill = view.require("groupUsageFill");
            EXPECT_NEAR(fill->width(), c.fillWidth, 1e-6) << c.name;
            EXPECT_NEAR(bar->width(), 96, 1e-6) << c.name;
            EXPECT_EQ(fill->property("color").value<QColor>(), c.fill) << c.name;
            // Mapped into the bar's own coordinates, so the result does not depend on where the
            // header puts the bar.
            EXPECT_NEAR(fill->mapToItem(bar, QPointF(0, 0)).x(), 0, 1e-6)
                << c.name << ": filled from the left";
        }
        EXPECT_EQ(view.require("groupEnded")->isVisible(), c.ended) << c.name;
        auto* title = view.require("groupTitle");
        EXPECT_EQ(title->property("text").toString(), QStringLiteral("<b>Work</b>")) << c.name;
        EXPECT_EQ(title->property("textFormat").toInt(), 0 /* Text.PlainText */) << c.name;
    }
}

TEST_F(HeaderViews, GroupChevronAndToggle) {
    struct Case {
        const char* name;
        const char* fields;
        bool rightToLeft;
        bool chevron;
        double rotation;
    };
    // Collapsed alone does not bring up a chevron; the header must also be collapsible. The mark
    // points down at 0, so the same collapsed state needs -90 or 90 depending on the reading
    // direction.
    const Case cases[] = {
        {"not collapsible: no chevron", "collapsed: true", false, false, 0},  // no turn to see
        {"expanded", "collapsible: true", false, true, 0},
        {"collapsed, left to right: points right", "collapsible: true; collapsed: true", false, true, -90},
        {"collapsed, right to left: points left", "collapsible: true; collapsed: true", true, true, 90},
    };
    for (const Case& c : cases) {
        test::QuickLoader view(groupScene(800, c.fields, c.rightToLeft), QSize(900, 100));
        ASSERT_TRUE(view.loaded()) << c.name;
        ASSERT_TRUE(view.waitFrame()) << c.name;
        auto* chevron = view.require("groupChevron");
        EXPECT_EQ(chevron->isVisible(), c.chevron) << c.name;
        if (c.chevron) {
            EXPECT_DOUBLE_EQ(chevron->rotation(), c.rotation) << c.name;
        }
        // A click on the title toggles only a collapsible header.
        auto* title = view.require("groupTitle");
        // Taken from the title's actual place in the scene, because mirroring can move it to the
        // other side of the header.
        const QPointF centre = title->mapToScene(QPointF(title->width() / 2, title->height() / 2));
        QTest::mouseClick(view.view(), Qt::LeftButton, {}, centre.toPoint());
        EXPECT_EQ(view.root()->property("taps").toInt(), c.chevron ? 1 : 0) << c.name;
    }
}

TEST_F(HeaderViews, GroupHeaderAsksForItsMenuOnASecondaryTap) {
    // The starting point of (-1, -1) lets a signal that never came be told from a real position.
    // The red action is declared inside the header and accepts both buttons, so it could lose its
    // clicks if the header took them first.
    test::QuickLoader view(QByteArray(R"(
import QtQuick
import Harlix.Vpn.Blocks
Item {
    id: top
    property point asked: Qt.point(-1, -1)
    property int clicks: 0
    GroupHeader {
        objectName: "header"; width: 800; title: "Work"; count: 2; hasMenu: true
        onContextMenu: (at) => parent.asked = at
        Rectangle {
            objectName: "action"; width: 30; height: 30; color: "red"
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.LeftButton | Qt.RightButton; onClicked: top.clicks += 1 }
        }
    }
}
)"),
                           QSize(900, 100));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    auto* header = view.require("header");
    const QPoint at = header->mapToScene(QPointF(100, 15)).toPoint();
    QTest::mouseClick(view.view(), Qt::RightButton, {}, at);
    const QPointF asked = view.root()->property("asked").toPointF();
    // The header reports the position in screen coordinates, not its own or the window's, hence
    // the conversion of the clicked point before comparing.
    EXPECT_EQ(asked.toPoint(), view.view()->mapToGlobal(at));
    // The header only listens: a click on an action still reaches the action.
    auto* action = view.require("action");
    QTest::mouseClick(view.view(), Qt::LeftButton, {}, action->mapToScene(QPointF(15, 15)).toPoint());
    EXPECT_EQ(view.root()->property("clicks").toInt(), 1);
}

TEST_F(HeaderViews, PinnedSectionHeader) {
    struct Case {
        const char* name;
        const char* fields;
        double height;
        double rotation;
        bool border;
    };
    // Heights differ by input, 34, 40 and 48, and are the same numbers the rules test expects from
    // pinnedHeaderExtent. The chevron points up at 180 while expanded and down at 0 when
    // collapsed, and overlapsContent alone turns the border on.
    const Case cases[] = {
        {"pointer, expanded", "", 34, 180, false},
        {"touch, collapsed", "chrome: Shell.touchChrome; collapsed: true", 40, 0, false},
        {"remote, content under it", "chrome: Shell.remoteChrome; overlapsContent: true", 48, 180, true},
    };
    for (const Case& c : cases) {
        test::QuickLoader view(
            QByteArray("import QtQuick\nimport Harlix.Vpn.Blocks\nimport Harlix.Shell\nItem {\n"
                       "  property int taps: 0\n"
                       "  PinnedSectionHeader { objectName: 'pinned'; width: 400; title: "
                       "'<i>VLESS</i>'; count: 4; ") +
                c.fields + "\n    onTap: parent.taps += 1 }\n}\n",
            QSize(400, 100));
        ASSERT_TRUE(view.loaded()) << c.name;
        ASSERT_TRUE(view.waitFrame()) << c.name;
        auto* pinned = view.require("pinned");
        EXPECT_DOUBLE_EQ(pinned->height(), c.height) << c.name;
        EXPECT_DOUBLE_EQ(view.require("pinnedChevron")->rotation(), c.rotation) << c.name;
        // The border item is present in each case, and its colour's alpha tells whether it can be
        // seen.
        EXPECT_EQ(view.require("pinnedBorder")->property("color").value<QColor>().alpha() > 0, c.border)
            << c.name;
        EXPECT_EQ(view.require("pinnedTitle")->property("textFormat").toInt(), 0) << c.name;
        // The header is 400 wide, so x = 390 is close to its end edge and well away from a short
        // title at the start.
        QTest::mouseClick(view.view(), Qt::LeftButton, {}, pinned->mapToScene(QPointF(390, 10)).toPoint());
        EXPECT_EQ(view.root()->property("taps").toInt(), 1) << c.name << ": the whole header is the target";
    }
}

TEST_F(HeaderViews, SheetFormRunsItsTwoButtons) {
    // The field is an ordinary child of SheetForm, and its Layout.fillWidth relies on the form
    // placing its children in a layout. The locale is fixed because the test compares the English
    // button texts.
    test::QuickLoader view(QByteArray(R"(
import QtQuick
import QtQuick.Layouts
import Harlix.Vpn.Blocks
Item {
    property int saves: 0
    property int cancels: 0
    SheetForm {
        width: 320; title: "<b>Rename</b>"; locale: "en"
        onSave: parent.saves += 1
        onCancel: parent.cancels += 1
        Rectangle { objectName: "field"; Layout.fillWidth: true; height: 40 }
    }
}
)"),
                           QSize(320, 300));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    auto* cancel = view.require("sheetFormCancel");
    auto* save = view.require("sheetFormSave");
    auto* field = view.require("field");
    ASSERT_TRUE(cancel && save && field);
    EXPECT_EQ(cancel->property("text").toString(), QStringLiteral("Cancel"));
    EXPECT_EQ(save->property("text").toString(), QStringLiteral("Save"));
    EXPECT_TRUE(save->property("primary").toBool());
    // One pixel of slack allows for an available width that does not divide evenly between the two
    // buttons.
    EXPECT_NEAR(cancel->width(), save->width(), 1.0) << "two equal buttons";
    // Compared in scene coordinates because the two items need not share a parent. It shows that
    // the form puts its content above the button row.
    EXPECT_LT(field->mapToScene(QPointF(0, 0)).y(), cancel->mapToScene(QPointF(0, 0)).y());
    EXPECT_EQ(view.require("sheetFormTitle")->property("textFormat").toInt(), 0);
    QTest::mouseClick(view.view(), Qt::LeftButton, {}, save->mapToScene(QPointF(10, 10)).toPoint());
    // The form leaves closing to its owner: after Save it is still there to take the second click.
    // One count on each side then shows that neither button also fires the other's signal.
    QTest::mouseClick(view.view(), Qt::LeftButton, {}, cancel->mapToScene(QPointF(10, 10)).toPoint());
    EXPECT_EQ(view.root()->property("saves").toInt(), 1);
    EXPECT_EQ(view.root()->property("cancels").toInt(), 1);
}

}  // namespace
}  // namespace harlix
