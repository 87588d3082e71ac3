// The connect screen offscreen as the shells host it, its actions laid over either form, on the
// real stores: a row's menu and the selection bar's Delete confirm before the rows leave the
// store, an import group's menu renames it through the name prompt, a long press in portrait
// brings the bar into the page's toolbar and the sticky box takes it once the list scrolls past,
// and a row dragged by its grip moves in its group.
#include "../connect/hosted_screen.h"
#include "features/vpn/connect/desktop/desktop_list.h"
#include "features/vpn/connect/portrait_header.h"

#include <QQuickItem>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace harlix::test {
namespace {

// The screen on one of its sections.
struct Hosted : HostedScreen {
    // A constructor cannot use the fatal test assertions, so it returns early when the screen does
    // not show. That is why the tests begin by asserting h.state.
    Hosted(bool desktop, const std::function<void(ActionsWorld&)>& fill,
           const QString& section = QStringLiteral("imported")) {
        // The stores are filled before the screen is shown, so its first layout already has the
        // rows.
        fill(w);
        if (!show(desktop, desktop ? QSize(1100, 700) : QSize(360, 750))) return;
        state->goSection(section);
        settle();
    }

    // Turns the event loop and draws a frame twenty times. One round is not enough where a change
    // in the store has to pass through the model and the layout, with each step queued by the one
    // before.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            view->waitFrame();
        }
    }
    // An item can exist and count as visible before it is laid out. A width above zero rules that
    // out, and an unknown name gives false.
    bool shown(const QString& name) const {
        QQuickItem* i = item(name);
        return i && i->isVisible() && i->width() > 0;
    }
    // Waits for the item to be shown, then for one more frame, so that the centre is read from its
    // settled position. It returns false on a timeout, which the caller has to assert.
    bool click(const QString& name, Qt::KeyboardModifiers mods = {}) {
        if (!spin([&] { return shown(name); })) return false;
        view->waitFrame();
        QTest::mouseClick(view->view(), Qt::LeftButton, mods, centre(item(name)));
        return true;
    }
    QQuickItem* bar() const { return item(QStringLiteral("selectionBar")); }

    // Desktop rows, by link.
    DesktopList* desk() const { return view->root()->property("desk").value<DesktopList*>(); }
    // Goes from a link to the model's key for its row, leaving headers out. An empty string means
    // the list has no such row, which the delete test uses to see that it is gone.
    QString deskKey(const QString& uri) const {
        for (const DesktopBlock& b : desk()->model()->blocks())
            if (b.kind == DesktopBlock::Kind::row && b.uri == uri) return b.key;
        return QString();
    }
    QQuickItem* deskRow(const QString& uri) const { return item(QStringLiteral("drow:") + deskKey(uri)); }

    // Portrait rows, by link, whatever section names them.
    QQuickItem* portraitRow(const QString& uri) const {
        // The start of a row's name depends on its section, so the row is found by the end of the
        // name: for link X that is "|X|0".
        return findTail(view->root(), QLatin1Char('|') + uri + QStringLiteral("|0"));
    }
    // Searches depth first and returns the first visible row with that ending, or null. Hidden
    // rows are passed over, so a page that is not on show cannot supply the match.
    static QQuickItem* findTail(QQuickItem* i, const QString& tail) {
        if (i->isVisible() && i->objectName().startsWith(QStringLiteral("row:")) &&
            i->objectName().endsWith(tail))
            return i;
        for (QQuickItem* child : i->childItems())
            if (QQuickItem* hit = findTail(child, tail)) return hit;
        return nullptr;
    }
};

TEST(ConnectScreenActionsView, DesktopRowMenuDeletesOnlyOnceConfirmed) {
    const QString a = vless(11, "A"), b = vless(12, "B");
    Hosted h(true, [&](ActionsWorld& w) { w.importLinks({a, b}); });
    ASSERT_TRUE(h.state);
    QQuickItem* row = h.deskRow(a);
    ASSERT_TRUE(row);
    QTest::mouseClick(h.view->view(), Qt::RightButton, {}, h.centre(row));
    ASSERT_TRUE(h.click(QStringLiteral("menu_delete")));
    ASSERT_TRUE(spin([&] { return h.shown(QStringLiteral("confirmAccept")); }));
    // With the confirmation open both links are still stored: choosing Delete in the menu has
    // removed nothing yet.
    EXPECT_EQ(h.w.importedLinks(), (QStringList{a, b}));
    ASSERT_TRUE(h.click(QStringLiteral("confirmAccept")));
    ASSERT_TRUE(spin([&] { return h.w.importedLinks() == QStringList{b}; }))
        << h.w.importedLinks().join(' ').toStdString();
    // The store changes first and the list follows, so the list is checked separately, with a
    // settle in each turn to let it catch up.
    ASSERT_TRUE(spin([&] {
        h.settle();
        return h.deskKey(a).isEmpty();
    }));
    EXPECT_TRUE(h.host()->openIds().isEmpty());
}

TEST(ConnectScreenActionsView, DesktopSelectionBarAppearsAndItsDeleteConfirms) {
    const QString a = vless(11, "A"), b = vless(12, "B"), c = vless(13, "C");
    Hosted h(true, [&](ActionsWorld& w) { w.importLinks({a, b, c}); });
    ASSERT_TRUE(h.state);
    QQuickItem* bar = h.bar();
    ASSERT_TRUE(bar);
    // The bar exists from the start and is merely hidden, so the same pointer can be used for the
    // whole test.
    EXPECT_FALSE(bar->isVisible());
    for (const QString& uri : {a, b}) {
        // Looked up again for each link, because the first click changes the selection and the
        // list may have rebuilt its rows.
        QQuickItem* row = h.deskRow(uri);
        ASSERT_TRUE(row);
        // Clicking with Control adds the row to the selection, so the two clicks end at "2
        // selected".
        QTest::mouseClick(h.view->view(), Qt::LeftButton, Qt::ControlModifier, h.centre(row));
        h.settle();
    }
    ASSERT_TRUE(spin([&] { return bar->isVisible() && bar->height() > 0; }));
    EXPECT_EQ(bar->property("countText").toString(), QStringLiteral("2 selected"));
    // In the desktop form's own box under the toolbar.
    EXPECT_EQ(bar->parentItem(), h.item(QStringLiteral("selectionBarBox")));
    ASSERT_TRUE(h.click(QStringLiteral("selectionButton_delete")));
    ASSERT_TRUE(h.click(QStringLiteral("confirmAccept")));
    ASSERT_TRUE(spin([&] { return h.w.importedLinks() == QStringList{c}; }))
        << h.w.importedLinks().join(' ').toStdString();
    // With the selected rows deleted nothing is left selected, and the bar goes without being
    // closed by hand.
    ASSERT_TRUE(spin([&] { return !bar->isVisible(); }));
}

TEST(ConnectScreenActionsView, DesktopImportGroupMenuRenamesTheGroup) {
    const QString a = vless(11, "A");
    QString group;
    Hosted h(true, [&](ActionsWorld& w) { group = w.importLinks({a}, QStringLiteral("Work")); });
    ASSERT_TRUE(h.state);
    QString headerKey;
    // The header is found by the id that importLinks returned. Its block key is what names the
    // drawn item.
    for (const DesktopBlock& b : h.desk()->model()->blocks())
        if (b.kind == DesktopBlock::Kind::header && b.groupId == group) headerKey = b.key;
    ASSERT_FALSE(headerKey.isEmpty());
    QQuickItem* head = h.item(QStringLiteral("dhead:") + headerKey);
    ASSERT_TRUE(head);
    // Searched for under this header alone, since other headers can have a button of the same
    // name.
    QQuickItem* more = findItem(head, QStringLiteral("headAction:groupMenu"));
    ASSERT_TRUE(more);
    QTest::mouseClick(h.view->view(), Qt::LeftButton, {}, h.centre(more));
    ASSERT_TRUE(h.click(QStringLiteral("menu_renameGroup")));
    ASSERT_TRUE(spin([&] { return h.shown(QStringLiteral("namePromptField")); }));
    QQuickItem* field = h.item(QStringLiteral("namePromptField"));
    // Written straight into the field's property, so the test does not depend on keyboard focus or
    // an input method.
    field->setProperty("text", QStringLiteral("Office"));
    ASSERT_TRUE(h.click(QStringLiteral("namePromptSave")));
    ASSERT_TRUE(spin([&] { return h.w.imported->state()->groups.at(0).name == QStringLiteral("Office"); }));
}

TEST(ConnectScreenActionsView, DesktopGripDragMovesTheRowInItsGroup) {
    const QString a = vless(11, "A"), b = vless(12, "B"), c = vless(13, "C");
    Hosted h(true, [&](ActionsWorld& w) { w.importLinks({a, b, c}); });
    ASSERT_TRUE(h.state);
    QQuickItem* first = h.deskRow(a);
    QQuickItem* last = h.deskRow(c);
    ASSERT_TRUE(first && last);
    // The drag has to start on the grip, which is found inside A's own row because the rows share
    // its name.
    QQuickItem* grip = findItem(first, QStringLiteral("rowGrip"));
    ASSERT_TRUE(grip && grip->isVisible());
    // Down by whole steps until the row's middle is over C's.
    QQuickWindow* w = h.view->view();
    const QPoint from = h.centre(grip);
    // The distance between the two rows' middles. Moving the grip by this much moves A's middle
    // onto C's, wherever in the row the grip was taken.
    const int dy = h.centre(last).y() - h.centre(first).y();
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    // Small moves with a pause between them pass the drag threshold and let the list follow the
    // pointer. A single jump would not act like a real drag.
    for (int y = 4; y <= dy; y += 4) QTest::mouseMove(w, from + QPoint(0, y), 8);
    // The loop can stop short of dy when it is not a multiple of 4: for a dy of 90 it ends at 88.
    // This move covers the rest.
    QTest::mouseMove(w, from + QPoint(0, dy), 8);
    QTest::mouseRelease(w, Qt::LeftButton, {}, from + QPoint(0, dy), 8);
    // A goes from first to last and the other two keep their order, so a, b, c becomes b, c, a.
    ASSERT_TRUE(spin([&] {
        return h.w.importedLinks() == (QStringList{b, c, a});
    })) << h.w.importedLinks().join(' ').toStdString();
    // The store can be up to date while the list is still finishing the drag. The second drag has
    // to wait for that.
    ASSERT_TRUE(spin([&] { return !h.desk()->reordering(); }));

    // A drop on the row itself moves nothing.
    QQuickItem* again = findItem(h.deskRow(b), QStringLiteral("rowGrip"));
    ASSERT_TRUE(again);
    // B is now the first row, and its grip is moved by 16 pixels at most, far enough to be a drag
    // but not to reach the next row's place.
    const QPoint at = h.centre(again);
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    for (int y = 4; y <= 16; y += 4) QTest::mouseMove(w, at + QPoint(0, y), 8);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at + QPoint(0, 16), 8);
    // No change is expected, so the screen is given time for a wrong move to appear before the
    // order is compared.
    h.settle();
    EXPECT_EQ(h.w.importedLinks(), (QStringList{b, c, a}));
}

TEST(ConnectScreenActionsView, PortraitBarSitsInThePageToolbarUntilTheListScrollsPastIt) {
    const QString s1 = vless(21, "S1"), s2 = vless(22, "S2");
    Hosted h(
        false,
        [&](ActionsWorld& w) {
            w.addSubs(Json::array({subItem("s1", "First", "https://sub.example/a", {s1, s2})}));
        },
        QStringLiteral("subs"));
    ASSERT_TRUE(h.state);
    QQuickItem* row = nullptr;
    // The page's rows are created some frames after the section is opened. The lambda stores the
    // row it finds, so the pointer is set once the wait succeeds.
    ASSERT_TRUE(spin([&] {
        h.settle();
        return (row = h.portraitRow(s1)) != nullptr;
    }));
    QQuickItem* bar = h.bar();
    ASSERT_TRUE(bar);
    // Either the bar or the item it sits in may be the hidden one, so both are considered.
    EXPECT_FALSE(bar->isVisible() && bar->parentItem()->isVisible());
    const QPoint at = h.centre(row);
    QTest::mousePress(h.view->view(), Qt::LeftButton, {}, at);
    // Holds the button down while the event loop runs, so that the long press can be recognised
    // before the release.
    QTest::qWait(1100);
    // The events' own clock moves too: a release stamped just after the press reads as a tap.
    QTest::mouseRelease(h.view->view(), Qt::LeftButton, {}, at, 1100);
    // The long press has begun a selection in this tab, with the pressed row as its one member.
    ASSERT_TRUE(spin([&] { return h.state->selectingTabName() == QStringLiteral("subs"); }));
    // At the list's top the page's toolbar opens for the bar; the sticky band stays empty.
    const auto inToolbar = [&] {
        // The bar is moved between parents, so its parent is read anew on each call. The height of
        // 44 is reached when the slot is fully open, so a slot still opening does not pass.
        QQuickItem* p = bar->parentItem();
        return bar->isVisible() && p && p->objectName().startsWith(QStringLiteral("toolbarSlot:sub:")) &&
               p->height() == 44;
    };
    ASSERT_TRUE(spin([&] {
        h.settle();
        return inToolbar();
    }));
    EXPECT_FALSE(h.item(QStringLiteral("stickyBarLayer"))->isVisible());
    EXPECT_EQ(bar->property("countText").toString(), QStringLiteral("1 selected"));
    // Scrolled past the toolbar, the sticky band takes the bar; back at the top, the toolbar again.
    QQuickItem* page = h.item(QStringLiteral("pageRows:sub:") + h.state->subPageIds().value(0));
    ASSERT_TRUE(page);
    // A list's content need not start at 0, so offsets are counted from originY. Were it -100 and
    // the offset 240, contentY would be set to 140.
    const double top = page->property("originY").toDouble();
    // 40 pixels beyond the header's own travel, so the list has clearly scrolled past the toolbar
    // and is not at the point of change.
    const double past = h.state->header()->layers().distance + 40;
    page->setProperty("contentY", top + past);
    // The bar's new parent alone is not enough: the sticky band must also have become visible and
    // finished fading in.
    ASSERT_TRUE(spin([&] {
        h.settle();
        QQuickItem* sticky = h.item(QStringLiteral("stickyBarLayer"));
        return bar->parentItem() == sticky && sticky->isVisible() && sticky->opacity() > 0.99;
    })) << "offset "
        << page->property("contentY").toDouble() - top << " of " << past;
    // The same steps backwards, which shows that the bar returns to the page and is not left in
    // the band.
    page->setProperty("contentY", top);
    ASSERT_TRUE(spin([&] {
        h.settle();
        return inToolbar() && !h.item(QStringLiteral("stickyBarLayer"))->isVisible();
    }));
    // Saved into the user's own configurations through the group picker's first line.
    ASSERT_TRUE(h.click(QStringLiteral("selectionButton_saveToMyConfigs")));
    // The first line of the picker opened by the button before it.
    ASSERT_TRUE(h.click(QStringLiteral("pick_0")));
    ASSERT_TRUE(spin([&] { return h.w.importedLinks().size() == 1; }))
        << h.w.importedLinks().join(' ').toStdString();
    // Compares what comes before the "#" and leaves out the name after it, so the saved link may
    // carry another name and still count as the same configuration.
    EXPECT_TRUE(h.w.importedLinks().at(0).startsWith(s1.section(QLatin1Char('#'), 0, 0)));
}

TEST(ConnectScreenActionsView, PortraitRowMenuRunsTheChosenAction) {
    const QString s1 = vless(21, "S1");
    Hosted h(
        false,
        [&](ActionsWorld& w) {
            w.addSubs(Json::array({subItem("s1", "First", "https://sub.example/a", {s1})}));
        },
        QStringLiteral("subs"));
    ASSERT_TRUE(h.state);
    QQuickItem* row = nullptr;
    // As with the other portrait test, the row is looked for again after each settle until the
    // page has created it.
    ASSERT_TRUE(spin([&] {
        h.settle();
        return (row = h.portraitRow(s1)) != nullptr;
    }));
    // A right click opens the menu at the pointer in the portrait form too, so the entries have
    // the same "menu_" names as on the desktop.
    QTest::mouseClick(h.view->view(), Qt::RightButton, {}, h.centre(row));
    ASSERT_TRUE(h.click(QStringLiteral("menu_copyUri")));
    // The clipboard here is the fixture's own list of copied texts, so this also shows that the
    // link was copied just once.
    ASSERT_TRUE(spin([&] { return h.w.clipboard == QStringList{s1}; }));
    // The action has run and no menu or sheet is left open behind it.
    EXPECT_TRUE(h.host()->openIds().isEmpty());
}

}  // namespace
}  // namespace harlix::test
