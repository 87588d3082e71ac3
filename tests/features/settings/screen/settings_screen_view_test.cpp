// SettingsScreen offscreen over a model QML makes on the test's parts: rows read and pressed the
// way a screen reader does it, a tap beside a switch, the slider dragged and let go, a Persian
// value laid out right to left, sheets and dialogs following the model.
#include "support/quick_loader.h"

#include "settings_screen_fixture.h"

#include "core/providers/app_scope.h"
#include "design/motion.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ProxyModePlugin)
Q_IMPORT_QML_PLUGIN(Harlix_SettingsPlugin)

namespace harlix {
namespace {

using test::await;
using test::QuickLoader;
using test::spinUntil;

// The first interface of that role and name in the window's accessibility tree, scrolled into
// view or not, as a screen reader finds it.
QAccessibleInterface* accessibleNamed(QAccessibleInterface* at, QAccessible::Role role, const QString& name) {
    // Recursion hands child(i) straight in, so a child without an interface ends here as a null
    // instead of being read.
    if (!at) return nullptr;
    if (at->role() == role && at->text(QAccessible::Name) == name) return at;
    // Depth first: a parent is tested before its children, and an earlier sibling's whole subtree
    // before the next sibling. Where two nodes share role and name, the first in that order wins.
    for (int i = 0; i < at->childCount(); ++i)
        if (QAccessibleInterface* found = accessibleNamed(at->child(i), role, name)) return found;
    return nullptr;
}

class SettingsScreenView : public test::SettingsScreenFixture {
protected:
    void SetUp() override {
        test::guiApp();
        // Rows fold at once: the tests press them, not their animations.
        Motion::setAppMedia(MotionMedia{true});
        SettingsScreenFixture::SetUp();
        // Taken after the base SetUp, and copied into the closure, so the provider builds from the
        // parts as they stand here.
        const SettingsScreenParts p = parts();
        container.override(settingsScreenPartsProvider,
                           [p](ProviderRef&) { return std::make_shared<const SettingsScreenParts>(p); });
        // The screen's model is made by QML, not by the test, so it is given no container
        // directly. This has to be set before load().
        AppScope::set(&container);
    }
    void TearDown() override {
        // The scope holds a bare pointer to a member of this fixture, so it is cleared before the
        // base tears down and long before the container dies.
        AppScope::set(nullptr);
        SettingsScreenFixture::TearDown();
        // Undoes the value from SetUp and also the one the sheet test sets midway, so neither
        // reaches the next test.
        Motion::setAppMedia(std::nullopt);
    }

    // Call it after given(...), so that the screen is built on the stored values the test wants. A
    // missing root leaves screenModel null and marks the test failed, but the view is still
    // returned.
    std::unique_ptr<QuickLoader> load(QSize size = QSize(420, 900)) {
        auto view = std::make_unique<QuickLoader>(
            QByteArray(
                "import QtQuick\nimport Harlix.Settings\nSettingsScreen { width: 420; height: 900 }\n"),
            size);
        EXPECT_TRUE(view->loaded());
        screenModel = view->root() ? view->root()->property("model").value<SettingsScreenModel*>() : nullptr;
        EXPECT_NE(screenModel, nullptr);
        settle();
        EXPECT_TRUE(view->waitFrame());
        return view;
    }
    // Runs ten short passes of the event loop, at most about 5 ms each, because one handled event
    // can post another that a single pass would leave waiting.
    void spin() {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        settle();
    }
    // The item's centre, or a point at `fraction` of its width, in the window.
    static QPoint at(QQuickItem* item, qreal fraction = 0.5) {
        // QTest mouse calls take window coordinates, hence the mapping. For a row 400 wide, a
        // fraction of 0.3 gives x = 120, at half the row's height.
        return item->mapToScene(QPointF(item->width() * fraction, item->height() / 2)).toPoint();
    }
    // Scrolls the list until the item is inside the view.
    void reveal(QuickLoader& view, QQuickItem* item) {
        QQuickItem* list = view.find("settingsList");
        // Measured against the list's first child rather than the list itself, so that the result
        // is a place in the scrolled content and not on the screen.
        const qreal y = item->mapToItem(list->childItems().value(0), QPointF(0, 0)).y();
        // Leaves the item 100 pixels below the top edge. An item at y = 60 would give -40, which
        // the maximum turns into 0, the list's start.
        list->setProperty("contentY", std::max(0.0, y - 100));
        spin();
        ASSERT_TRUE(view.waitFrame());
    }

    // Sheets and dialogs sit in the window's overlay, outside the screen's own items.
    static QQuickItem* inWindow(QuickLoader& view, const char* name) {
        return test::QuickScene::findItem(view.view()->contentItem(), QString::fromLatin1(name));
    }
    QQuickItem* waitInWindow(QuickLoader& view, const char* name) {
        QQuickItem* item = nullptr;
        // The name is looked up afresh on each pass, since the item may not exist until the model
        // opens its sheet. The last lookup is what the caller gets, null if nothing bears the
        // name.
        spinUntil([&] { return (item = inWindow(view, name)) != nullptr && item->isVisible(); });
        return item;
    }

    ProviderContainer container;
    // Not owned: it is read from the root of the view that load() returned, so use it while that
    // view is alive.
    SettingsScreenModel* screenModel = nullptr;
};

TEST_F(SettingsScreenView, APersianValueIsLaidOutRightToLeftInAnEnglishScreen) {
    // Stored before the load, so the row is built with the Persian value from the start.
    given(controller->setLanguage(AppLanguage::fa));
    auto view = load();
    QQuickItem* value = view->require("settingsValue_language");
    ASSERT_NE(value, nullptr);
    // The QML alignment values equal the Qt::Alignment flags, so the property can be compared as a
    // plain int.
    EXPECT_EQ(value->property("horizontalAlignment").toInt(), int(Qt::AlignRight));
    EXPECT_EQ(value->property("textFormat").toInt(), 0) << "plain text";
    // The counterpart on the same screen: its value stays at the left, so the alignment above
    // comes from the value and not from a mirrored screen.
    QQuickItem* theme = view->require("settingsValue_theme");
    EXPECT_EQ(theme->property("horizontalAlignment").toInt(), int(Qt::AlignLeft));
}

TEST_F(SettingsScreenView, RowsAreFoundAndPressedByRoleAndName) {
    given(controller->setEnableMux(false));
    auto view = load();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(view->view());
    ASSERT_NE(window, nullptr);

    QAccessibleInterface* theme = accessibleNamed(window, QAccessible::Button, QStringLiteral("Theme"));
    ASSERT_NE(theme, nullptr) << "the theme row is a button named by its title";
    // The title is the name and the current value the description, so a screen reader can speak
    // both for one row.
    EXPECT_EQ(theme->text(QAccessible::Description), screenModel->entry(QStringLiteral("theme"))->value);
    // The action goes through the interface and needs no point in the window, so the row is not
    // scrolled into view first.
    theme->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(spinUntil([&] { return screenModel->sheet().has_value(); }));
    EXPECT_EQ(screenModel->sheet()->kind.toStdString(), "theme");
    // Closes the sheet again, so that the switch row is tested with nothing open over the screen.
    screenModel->dismiss();
    spin();

    // The switch row as its interface, named by its title.
    QAccessibleInterface* mux = QAccessible::queryAccessibleInterface(view->require("settingsRow_muxToggle"));
    ASSERT_NE(mux, nullptr);
    EXPECT_EQ(mux->text(QAccessible::Name), QStringLiteral("Mux"));
    ASSERT_NE(mux, nullptr) << "a switch row is a check box named by its title";
    EXPECT_FALSE(mux->state().checked);
    mux->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    ASSERT_TRUE(spinUntil([&] { return controller->state()->enableMux; })) << "the toggle stores the switch";
    spin();
    EXPECT_TRUE(mux->state().checked) << "the check box follows the stored value";
    // Toggle and press are separate accessible actions, and both have to work on a switch row.
    // This one brings the value back from true to false.
    mux->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(spinUntil([&] { return !controller->state()->enableMux; })) << "a press flips it once";
    spin();
    // The wait above ends at the first false. After the extra spin a second flip by the same press
    // would have shown as true.
    EXPECT_FALSE(controller->state()->enableMux);
}

TEST_F(SettingsScreenView, ATapBesideASwitchAndOnItEachFlipTheStoredValueOnce) {
    given(controller->setEnableMux(false));
    auto view = load();
    QQuickItem* row = view->require("settingsRow_muxToggle");
    QQuickItem* toggle = view->require("settingsSwitch_muxToggle");
    ASSERT_TRUE(row && toggle);
    // Clicks land by window position, so a row beyond the visible part of the list would not be
    // hit.
    reveal(*view, row);

    QTest::mouseClick(view->view(), Qt::LeftButton, {}, at(row, 0.3));
    ASSERT_TRUE(spinUntil([&] { return controller->state()->enableMux; })) << "a tap beside the switch";
    spin();
    EXPECT_TRUE(toggle->property("checked").toBool());

    QTest::mouseClick(view->view(), Qt::LeftButton, {}, at(toggle));
    ASSERT_TRUE(spinUntil([&] { return !controller->state()->enableMux; })) << "a tap on the switch";
    spin();
    // Row and switch overlap here, so one tap could reach both handlers. The spin before this
    // check gives a second flip time to arrive.
    EXPECT_FALSE(controller->state()->enableMux) << "the row did not flip it back";
    EXPECT_FALSE(toggle->property("checked").toBool());
}

TEST_F(SettingsScreenView, TheSliderShowsItsDragAndStoresOnlyWhenLetGo) {
    given(controller->setPingTimeoutSec(6));
    auto view = load();
    QQuickItem* slider = view->require("pingTimeoutSlider");
    QQuickItem* shown = view->require("pingTimeoutValue");
    ASSERT_TRUE(slider && shown);
    reveal(*view, slider);
    const QString before = shown->property("text").toString();

    // Turns seconds into a point on the track, whose range is 2 to 20 and so spans 18. With a
    // padding of 10 and a track of 180, 6 seconds lie at 10 + 180 * 4 / 18 = 50 and 15 seconds at
    // 140.
    auto handleAt = [&](double seconds) {
        const qreal pad = slider->property("leftPadding").toReal();
        const qreal track = slider->property("availableWidth").toReal();
        const QPointF local(pad + track * (seconds - 2) / 18, slider->height() / 2);
        return slider->mapToScene(local).toPoint();
    };
    // Pressed where the handle already stands, so that the press alone asks for no new value.
    QTest::mousePress(view->view(), Qt::LeftButton, {}, handleAt(6));
    for (int s = 7; s <= 15; ++s) QTest::mouseMove(view->view(), handleAt(s));
    spin();
    EXPECT_EQ(controller->state()->pingTimeoutSec, 6) << "nothing stored while held";
    EXPECT_NE(shown->property("text").toString(), before) << "the dragged second is shown";
    // The model carries the dragged second on its own while the stored state is still 6.
    EXPECT_DOUBLE_EQ(screenModel->pingSeconds(), 15);

    QTest::mouseRelease(view->view(), Qt::LeftButton, {}, handleAt(15));
    ASSERT_TRUE(spinUntil([&] { return controller->state()->pingTimeoutSec == 15; }))
        << "stored at the drag's end, got " << controller->state()->pingTimeoutSec;

    // Keys move it without a drag: each step is stored.
    slider->forceActiveFocus();
    // Key events go to the item with focus, hence the call before. One step is one second, from 15
    // to 14.
    QTest::keyClick(view->view(), Qt::Key_Left);
    ASSERT_TRUE(spinUntil([&] { return controller->state()->pingTimeoutSec == 14; }));
}

TEST_F(SettingsScreenView, TheSheetAndDialogFollowTheModel) {
    auto view = load();
    // The sheets' own entrance and exit play here: a sheet's end comes after the model moved on.
    Motion::setAppMedia(MotionMedia{false});
    QQuickItem* dns = view->require("settingsRow_tunnelDns");
    ASSERT_NE(dns, nullptr);
    reveal(*view, dns);

    QTest::mouseClick(view->view(), Qt::LeftButton, {}, at(dns));
    ASSERT_NE(waitInWindow(*view, "settingsTile_dnsCustom"), nullptr) << "the tap opens the DNS sheet";
    screenModel->dismiss();
    // Waits for the item to be gone, not merely hidden, because the exit animation now plays
    // before it is removed.
    ASSERT_TRUE(spinUntil([&] { return inWindow(*view, "settingsSheet") == nullptr; }))
        << "the sheet goes when the model closes it";

    QTest::mouseClick(view->view(), Qt::LeftButton, {}, at(dns));
    QQuickItem* custom = waitInWindow(*view, "settingsTile_dnsCustom");
    ASSERT_NE(custom, nullptr);
    // The condition is never true, so this simply runs the event loop for 400 ms. The tile's
    // position is computed after that, when it no longer moves.
    spinUntil([] { return false; }, std::chrono::milliseconds(400));  // the sheet's entrance
    ASSERT_TRUE(view->waitFrame());
    QTest::mouseClick(view->view(), Qt::LeftButton, {}, at(custom));
    ASSERT_TRUE(spinUntil([&] { return screenModel->dialog().has_value(); })) << "Custom opens the dialog";
    // Picking Custom swaps one for the other: the sheet is already cleared in the model when the
    // dialog is set.
    EXPECT_FALSE(screenModel->sheet().has_value());
    // Past the closing sheet's exit: the dialog the pick opened stays open.
    spinUntil([] { return false; }, std::chrono::milliseconds(600));
    ASSERT_TRUE(screenModel->dialog().has_value()) << "the closed sheet's end closed the dialog";
    QQuickItem* field = waitInWindow(*view, "settingsDialogField");
    ASSERT_NE(field, nullptr);

    QTest::keyClick(view->view(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !screenModel->dialog().has_value(); })) << "Escape tells the model";
}

TEST_F(SettingsScreenView, ANewerReleaseIsOfferedOverTheScreenItself) {
    // Set before the load, with an offered version that differs from the first one, so that the
    // event below can show which of the two was passed on.
    update = UpdateInfo{QStringLiteral("1.4.0"), QStringLiteral("1.5.0"),
                        QStringLiteral("https://d.example/x.exe")};
    auto view = load();
    QQuickItem* version = view->require("settingsRow_version");
    ASSERT_NE(version, nullptr);
    reveal(*view, version);
    QTest::mouseClick(view->view(), Qt::LeftButton, {}, at(version));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The check for empty comes first because back() needs an element.
    ASSERT_TRUE(spinUntil([&] { return !events.empty() && events.back().rfind("updateSheet", 0) == 0; }));
    EXPECT_EQ(events.back(), "updateSheet 1.5.0 over settingsScreen");
}

}  // namespace
}  // namespace harlix
