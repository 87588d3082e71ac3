// The badge and latency views offscreen, fed by the row rules: what shows, in which colour, as
// plain text, and what a screen reader is told.
#include <QColor>
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include "design/motion.h"
#include "design/tolmar_tokens.h"
#include "support/quick_scene.h"

// Statically linked QML modules must be pulled in by name, or the imports in the scene text would
// not resolve. The macro defines symbols at global scope, so it has to stay outside the
// namespaces.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_BlocksPlugin)

namespace harlix {
namespace {

using test::QuickScene;

// The arguments are pasted in as JavaScript source, so a string brings its own quotes ('hello')
// while 120, null and undefined go bare. All three views share the one result of RowBadgeRules.of.
// The accessible names and role are attached properties, which QObject::property cannot read from
// the items, so the root copies them into plain properties.
QByteArray scene(const QByteArray& uri, const QByteArray& ping, bool pinging, const QByteArray& stall) {
    return "import QtQuick\nimport Harlix.Vpn.Blocks\nItem {\n"
           "  readonly property var b: RowBadgeRules.of(" +
           uri + ", " + ping + ", " + (pinging ? "true" : "false") + ", " + stall +
           ")\n"
           "  property alias badge: badge\n  property alias slot: slot\n  property alias cell: cell\n"
           "  readonly property string badgeName: badge.Accessible.name\n"
           "  readonly property string slotName: slot.Accessible.name\n"
           "  readonly property string cellName: cell.Accessible.name\n"
           "  readonly property int cellRole: cell.Accessible.role\n"
           "  Column {\n"
           "    ConfigTypeBadge { id: badge; badges: b }\n"
           "    PingSlot { id: slot; badges: b; placeholder: Component { Item { objectName: \"placeholder\" "
           "} } }\n"
           "    PingCell { id: cell; badges: b }\n"
           "  }\n}\n";
}

// Returns null when nothing has that name; the placeholder check depends on this to tell that the
// item was not created.
template <typename T = QQuickItem>
T* named(QuickScene& s, const char* name) {
    return s.root()->findChild<T*>(QLatin1String(name));
}

// The motion setting is global, so it is forced to off for each test and cleared afterwards to
// keep it from reaching other tests.
class BadgeViews : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApp();
        Motion::setAppMedia(MotionMedia{true});
    }
    void TearDown() override { Motion::setAppMedia(std::nullopt); }
};

// Measuring wins over an old value: with 120 known and pinging true, both names are empty and the
// cell is no button. Without a value the slot shows its placeholder and the cell offers a test. A
// stall marks only the cell, so 900 reads "900 ms" in the slot and gains the warning sign in the
// cell.
TEST_F(BadgeViews, RowsOfEachSlot) {
    struct Case {
        const char* name;
        QByteArray uri, ping;
        bool pinging;
        // Both null and undefined stand for no stall.
        QByteArray stall;
        const char* label;
        bool glyph;
        const char* slotName;  // the slot's accessible name: the value when one shows
        const char* cellName;
        bool cellButton;
        bool placeholder;
    };
    const Case cases[] = {
        {"a value", "'vless://id@1.2.3.4:443'", "120", false, "null", "VLESS", true, "120 ms", "120 ms", true,
         false},
        {"measuring", "'wg://k@h.example:51820?publickey=p'", "120", true, "null", "WG", true, "", "", false,
         false},
        {"no value", "'hello'", "null", false, "undefined", "?", false, "", "Tap to test", true, true},
        {"stalled, with markup in the stall text", "'trojan://pw@a.b:443'", "900", false, "'<b>stall</b>'",
         "TROJAN", true, "900 ms", "\u26A0 900 ms", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuickScene s(scene(c.uri, c.ping, c.pinging, c.stall), QSize(300, 200));
        ASSERT_NE(s.root(), nullptr) << s.warnings.join('\n').toStdString();
        s.frame();
        EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
        QObject* root = s.root();
        EXPECT_EQ(root->property("badgeName").toString(), QString::fromUtf8(c.label));
        auto* label = named(s, "typeLabel");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->property("text").toString(), QString::fromUtf8(c.label));
        // Text guesses the format by default and could render tags as markup; plain text shows
        // them as characters.
        EXPECT_EQ(label->property("textFormat").toInt(), 0 /* Text.PlainText */);
        EXPECT_EQ(named(s, "typeGlyph")->isVisible(), c.glyph);
        // The minimum widths hold for every row, including the one-character label and the slot
        // with no value, so short content cannot make the columns narrower.
        EXPECT_GE(root->property("badge").value<QQuickItem*>()->width(), 44.0);
        EXPECT_GE(root->property("slot").value<QQuickItem*>()->width(), 56.0);
        EXPECT_EQ(root->property("slotName").toString(), QString::fromUtf8(c.slotName));
        EXPECT_EQ(root->property("cellName").toString(), QString::fromUtf8(c.cellName));
        EXPECT_EQ(root->property("cellRole").toInt() == 0x2B /* Accessible.Button */, c.cellButton);
        EXPECT_EQ(named(s, "placeholder") != nullptr, c.placeholder);
        auto* cellText = named(s, "cellText");
        ASSERT_NE(cellText, nullptr);
        EXPECT_EQ(cellText->property("textFormat").toInt(), 0);
    }
}

// 1300 falls in the bad range, and the slot and the cell must agree on that colour because both
// read the same badges object.
TEST_F(BadgeViews, ValueColourIsTheRowsColour) {
    QuickScene s(scene("'vless://id@1.2.3.4:443'", "1300", false, "null"), QSize(300, 200));
    ASSERT_NE(s.root(), nullptr) << s.warnings.join('\n').toStdString();
    s.frame();
    auto* value = named(s, "pingValue");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->property("color").value<QColor>(), TolmarTokens::pingBad());
    EXPECT_EQ(value->property("text").toString(), QStringLiteral("1300 ms"));
    EXPECT_EQ(named(s, "cellText")->property("color").value<QColor>(), TolmarTokens::pingBad());
}

}  // namespace
}  // namespace harlix
