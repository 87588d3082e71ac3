/*
 * Drives keyboard handling at two levels. DesktopListKeys takes three callbacks: one builds a
 * context for a window, one runs a paste, one receives the new subscription filter. The table test
 * hands _onKey a ready context and reads the callbacks' effects, while the window test installs
 * the object on the application and sends real clicks, so the context is built from the live
 * focus. The search field's remote keys go through searchRemoteKey, where key, release and empty
 * go in and one answer comes out.
 */
#include "features/vpn/add/desktop_list_keys.h"

#include "support/quick_scene.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QKeySequence>
#include <QTest>

#include <optional>
#include <vector>

namespace harlix {
namespace {

// The starting point for each table row: the Subscriptions tab with two groups and everything else
// at its default. The rows rely on those defaults allowing a paste and on the default filter
// meaning all, so an adjust function only has to change the one condition under test.
DesktopKeyContext subsList() {
    DesktopKeyContext c;
    c.subsTab = true;
    c.subGroupIds = {QStringLiteral("sub_a"), QStringLiteral("sub_b")};
    return c;
}

// One press and its expected effects. consumed is what _onKey returns. In filter, nullopt means
// the callback never ran, while an empty string is a real result: the step landed on all
// subscriptions.
struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    bool repeat;
    std::function<void(DesktopKeyContext&)> adjust;
    bool consumed;
    bool pasted;
    std::optional<QString> filter;  // what the filter became, none when untouched
};

// The filter steps round a ring of all, sub_a, sub_b. Forward from all gives sub_a, back from all
// wraps to sub_b, and forward from sub_b gives the empty string. sub_gone is not in the ring, so
// it counts as all and forward gives sub_a.
TEST(DesktopListKeys, PasteAndSubscriptionStepsOnlyWhereTheyBelong) {
    const auto none = [](DesktopKeyContext&) {};
    const std::vector<KeyCase> cases = {
        {"Ctrl+V pastes", Qt::Key_V, Qt::ControlModifier, false, none, true, true, std::nullopt},
        {"Ctrl+V in a text field is the field's", Qt::Key_V, Qt::ControlModifier, false,
         [](DesktopKeyContext& c) { c.focusInTextField = true; }, false, false, std::nullopt},
        {"Ctrl+Alt+V is not a paste", Qt::Key_V, Qt::ControlModifier | Qt::AltModifier, false, none, false,
         false, std::nullopt},
        {"Ctrl+V on a touch shell", Qt::Key_V, Qt::ControlModifier, false,
         [](DesktopKeyContext& c) { c.pointer = false; }, false, false, std::nullopt},
        {"Ctrl+V under another page", Qt::Key_V, Qt::ControlModifier, false,
         [](DesktopKeyContext& c) { c.routeCurrent = false; }, false, false, std::nullopt},
        {"a held Ctrl+V repeats nothing", Qt::Key_V, Qt::ControlModifier, true, none, false, false,
         std::nullopt},
        {"V alone", Qt::Key_V, Qt::NoModifier, false, none, false, false, std::nullopt},
        {"Ctrl+Tab steps forward", Qt::Key_Tab, Qt::ControlModifier, false, none, true, false,
         QStringLiteral("sub_a")},
        {"Ctrl+Shift+Tab arrives as Backtab and steps back, wrapping", Qt::Key_Backtab,
         Qt::ControlModifier | Qt::ShiftModifier, false, none, true, false, QStringLiteral("sub_b")},
        {"Ctrl+Tab from the last wraps to all", Qt::Key_Tab, Qt::ControlModifier, false,
         [](DesktopKeyContext& c) { c.subFilter = QStringLiteral("sub_b"); }, true, false, QString()},
        {"a stale filter counts from all", Qt::Key_Tab, Qt::ControlModifier, false,
         [](DesktopKeyContext& c) { c.subFilter = QStringLiteral("sub_gone"); }, true, false,
         QStringLiteral("sub_a")},
        {"Ctrl+Tab off the Subscriptions tab", Qt::Key_Tab, Qt::ControlModifier, false,
         [](DesktopKeyContext& c) { c.subsTab = false; }, false, false, std::nullopt},
        {"Ctrl+Tab with one subscription", Qt::Key_Tab, Qt::ControlModifier, false,
         [](DesktopKeyContext& c) { c.subGroupIds = {QStringLiteral("sub_a")}; }, false, false, std::nullopt},
        {"Ctrl+Meta+Tab", Qt::Key_Tab, Qt::ControlModifier | Qt::MetaModifier, false, none, false, false,
         std::nullopt},
        {"Tab alone moves the focus as ever", Qt::Key_Tab, Qt::NoModifier, false, none, false, false,
         std::nullopt},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::guiApp();
        int pastes = 0;
        std::optional<QString> filter;
        // The context builder is null because _onKey is given its context directly.
        DesktopListKeys keys({nullptr, [&] { ++pastes; }, [&](QString f) { filter = f; }});
        DesktopKeyContext context = subsList();
        c.adjust(context);
        const QKeyEvent event(QEvent::KeyPress, c.key, c.mods, QString(), c.repeat);
        EXPECT_EQ(keys._onKey(event, context), c.consumed);
        EXPECT_EQ(pastes > 0, c.pasted);
        EXPECT_EQ(filter, c.filter);
    }
}

// Qt delivers a key press to the window and then to the focused item, and a filter on the
// application is shown both deliveries. One click must still paste once, which is why the count is
// compared exactly here.
TEST(DesktopListKeys, TheFilterSeesEachKeyOnceAtTheWindow) {
    test::guiApp();
    test::QuickScene scene(R"(
        import QtQuick
        Item {
            Rectangle { objectName: "plain"; width: 100; height: 40; focus: true }
            TextInput { objectName: "field"; y: 50; width: 100; height: 40 }
        }
    )");
    int pastes = 0;
    // Focus is read from the window when the context is asked for, so moving it between the two
    // clicks changes the outcome without touching the filter.
    DesktopListKeys keys({[](QQuickWindow* w) {
                              DesktopKeyContext c;
                              c.focusInTextField = focusIsInTextField(w);
                              return c;
                          },
                          [&] { ++pastes; }, nullptr});
    qApp->installEventFilter(&keys);
    QTest::keyClick(scene.window(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pastes, 1);
    // With the text field focused the same shortcut belongs to the field, so the count has to stay
    // at 1.
    scene.find("field")->forceActiveFocus();
    EXPECT_TRUE(focusIsInTextField(scene.window()));
    QTest::keyClick(scene.window(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pastes, 1);
    qApp->removeEventFilter(&keys);
}

// Only left and right depend on the text: with text they move the cursor and go unhandled, and in
// an empty field they leave it. Down and up leave even with text, since a single line has no use
// for them.
TEST(SearchRemoteKeys, ArrowsLeaveTheFieldUnlessTheCursorNeedsThem) {
    // release and empty are inputs along with the key; the remaining fields are the expected
    // answer. No row expects more than one of direction, giveUp and keyboard, and an unhandled key
    // expects none of them.
    struct RemoteCase {
        const char* name;
        int key;
        bool release;
        bool empty;
        bool handled;
        std::optional<QString> direction;
        bool giveUp;
        bool keyboard;
    };
    const std::vector<RemoteCase> cases = {
        {"down", Qt::Key_Down, false, false, true, QStringLiteral("down"), false, false},
        {"up with text", Qt::Key_Up, false, false, true, QStringLiteral("up"), false, false},
        {"left with text moves the cursor", Qt::Key_Left, false, false, false, std::nullopt, false, false},
        {"left when empty leaves", Qt::Key_Left, false, true, true, QStringLiteral("left"), false, false},
        {"right when empty leaves", Qt::Key_Right, false, true, true, QStringLiteral("right"), false, false},
        {"back gives the focus up", Qt::Key_Back, false, false, true, std::nullopt, true, false},
        {"Escape too", Qt::Key_Escape, false, true, true, std::nullopt, true, false},
        {"Select asks for the keyboard", Qt::Key_Select, false, true, true, std::nullopt, false, true},
        {"keypad Enter too", Qt::Key_Enter, false, false, true, std::nullopt, false, true},
        {"a release is ignored", Qt::Key_Down, true, true, false, std::nullopt, false, false},
        {"a letter is the field's", Qt::Key_A, false, true, false, std::nullopt, false, false},
    };
    for (const RemoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RemoteKeyAnswer a = searchRemoteKey(c.key, c.release, c.empty);
        EXPECT_EQ(a.handled, c.handled);
        EXPECT_EQ(a.direction, c.direction);
        EXPECT_EQ(a.giveUp, c.giveUp);
        EXPECT_EQ(a.showKeyboard, c.keyboard);
    }
}

}  // namespace
}  // namespace harlix
