// The portrait connect screen's imported page at a phone's size, as the dashboard hosts it with
// its actions, on the real stores: an import group's header opens the group's menu on a long
// press and through its menu button as a screen reader presses it, and each runs its edit; a
// row pulled sideways measures its link on the last page, while an information entry's row shows
// its badge and does not swipe.
#include "hosted_screen.h"

#include "features/vpn/connect/sub_pager.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace harlix::test {
namespace {

const QString kInfo = QStringLiteral(
    "vless://11111111-2222-3333-4444-555555555555@0.0.0.0:1?encryption=none&type=tcp#Traffic%20left");

// A subscription's page and then the imported page, which the screen is moved to.
struct Imported : HostedScreen {
    explicit Imported(const std::function<void(ActionsWorld&)>& fill) {
        w.addSubs(Json::array({subItem("s1", "First", "https://sub.example/a", {vless(21, "S1")})}));
        fill(w);
        // The imported store's groups head the page's sections, as the app's parts give them.
        const bool up = show(false, QSize(360, 750), [this](ConnectScreenParts& p) {
            p.imported = [imported = w.imported] { return *imported->state(); };
            p.importedChanges = w.imported;
        });
        if (!up || !spin([&] { return state->header() != nullptr; })) {
            state = nullptr;
            return;
        }
        // Its pill, as the user gets there.
        if (!click(QStringLiteral("pill:%1").arg(state->subPageIds().indexOf("imported")))) {
            state = nullptr;
            return;
        }
        // On the page once the pager rests there and the page's rows are laid out.
        const bool there = spin([&] {
            view->waitFrame();
            QQuickItem* pager = item(QStringLiteral("pager"));
            QQuickItem* page = item(QStringLiteral("pageRows:sub:imported"));
            const int index = int(state->subPageIds().indexOf("imported"));
            return pager && page && !pager->property("moving").toBool() &&
                   pager->property("currentIndex").toInt() == index && state->pager() &&
                   state->pager()->index() == index && std::abs(page->mapToScene(QPointF(0, 0)).x()) < 0.5;
        });
        if (!there) state = nullptr;
    }
    bool shown(QQuickItem* i) const {
        for (QQuickItem* p = i; p; p = p->parentItem())
            if (!p->isVisible() || p->opacity() <= 0) return false;
        return i && i->width() > 0;
    }
    bool shown(const QString& name) const { return shown(item(name)); }
    bool click(const QString& name) {
        if (!spin([&] { return shown(name); })) return false;
        view->waitFrame();
        QTest::mouseClick(view->view(), Qt::LeftButton, {}, centre(item(name)));
        return true;
    }
    // A line of the imported page, once it is on screen.
    QQuickItem* line(const QString& key) {
        QQuickItem* found = nullptr;
        spin([&] {
            view->waitFrame();
            found = item(QStringLiteral("row:") + key);
            return shown(found);
        });
        return shown(found) ? found : nullptr;
    }
    bool singleAsked(const QString& link) const {
        for (const auto& s : w.measuring.singles)
            if (s->link == link) return true;
        return false;
    }
    // Pressed on the row's middle and moved toward the start edge by dx in steps of 5.
    void pull(QQuickItem* row, int dx) {
        QQuickWindow* win = view->view();
        const QPoint from = centre(row);
        QTest::mousePress(win, Qt::LeftButton, {}, from);
        for (int x = 5; x <= dx; x += 5) QTest::mouseMove(win, from - QPoint(x, 0), 8);
        QTest::mouseRelease(win, Qt::LeftButton, {}, from - QPoint(dx, 0), 8);
    }
};

QStringList menuKeys(const QVariantList& entries) {
    QStringList out;
    for (const QVariant& e : entries) out.append(e.toMap().value(QStringLiteral("key")).toString());
    return out;
}

TEST(PortraitImportedView, AnImportGroupsHeaderOpensTheGroupsMenu) {
    const QString a = vless(11, "A"), b = vless(12, "B");
    QString group;
    Imported h([&](ActionsWorld& w) {
        group = w.importLinks({a}, QStringLiteral("Work"));
        w.importLinks({b});
    });
    ASSERT_TRUE(h.state);
    ASSERT_NE(h.host(), nullptr);
    QSignalSpy menus(h.host(), &ActionDialogHost::menuRequested);
    QQuickItem* head = h.line(QStringLiteral("impgrp_") + group);
    ASSERT_TRUE(head);
    // The ungrouped rows' header has no menu to open.
    QQuickItem* loose = h.line(QStringLiteral("impgrp_"));
    ASSERT_TRUE(loose);
    EXPECT_FALSE(h.shown(findItem(loose, QStringLiteral("rowMenuButton"))));

    // Held down on its title: the menu opens while the finger is still down, under the header's
    // menu button, with the three edits, the last a danger.
    QQuickWindow* win = h.view->view();
    const QPoint at = head->mapToScene(QPointF(head->width() / 3, head->height() / 2)).toPoint();
    QTest::mousePress(win, Qt::LeftButton, {}, at);
    ASSERT_TRUE(spin([&] { return h.shown(QStringLiteral("menu_removeGroup")); }));
    // The events' own clock: a release stamped just after the press would read as a tap too.
    QTest::mouseRelease(win, Qt::LeftButton, {}, at, 1100);
    ASSERT_EQ(menus.count(), 1);
    EXPECT_EQ(menuKeys(menus.at(0).at(2).toList()),
              (QStringList{"renameGroup", "removeGroup", "removeGroupWithConfigs"}));
    QQuickItem* more = findItem(head, QStringLiteral("rowMenuButton"));
    ASSERT_TRUE(h.shown(more));
    EXPECT_EQ(menus.at(0).at(1).toPointF().toPoint(),
              more->mapToScene(QPointF(more->width() / 2, more->height())).toPoint());
    QAccessibleInterface* danger =
        QAccessible::queryAccessibleInterface(h.item(QStringLiteral("menu_removeGroupWithConfigs")));
    ASSERT_NE(danger, nullptr);
    EXPECT_EQ(danger->text(QAccessible::Name), QStringLiteral("Remove group and its configs"));
    EXPECT_EQ(danger->text(QAccessible::Description), QStringLiteral("danger"));
    // The long press neither folded the section nor began a selection.
    EXPECT_TRUE(h.shown(h.line(QStringLiteral("imp_") + group + QLatin1Char('_') + a)));
    EXPECT_TRUE(h.state->selectingTabName().isEmpty());

    // "Remove group" asks first; its configuration stays, ungrouped.
    ASSERT_TRUE(h.click(QStringLiteral("menu_removeGroup")));
    ASSERT_TRUE(h.click(QStringLiteral("confirmAccept")));
    ASSERT_TRUE(spin([&] { return h.w.imported->state()->groups.empty(); }));
    QStringList kept = h.w.importedLinks();
    kept.sort();
    EXPECT_EQ(kept, (QStringList{a, b}));
    ASSERT_TRUE(h.line(QStringLiteral("imp__") + a));
    EXPECT_TRUE(spin([&] { return h.host()->openIds().isEmpty(); }));
}

TEST(PortraitImportedView, AReaderOpensTheGroupsMenuByItsButtonAndRenamesTheGroup) {
    const QString a = vless(11, "A");
    QString group;
    Imported h([&](ActionsWorld& w) { group = w.importLinks({a}, QStringLiteral("Work")); });
    ASSERT_TRUE(h.state);
    QQuickItem* head = h.line(QStringLiteral("impgrp_") + group);
    ASSERT_TRUE(head);
    QAccessibleInterface* header = QAccessible::queryAccessibleInterface(head);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("Work"));
    QAccessibleInterface* more =
        QAccessible::queryAccessibleInterface(findItem(head, QStringLiteral("rowMenuButton")));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(QAccessible::Name), QStringLiteral("Manage"));
    more->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(h.click(QStringLiteral("menu_renameGroup")));
    ASSERT_TRUE(spin([&] { return h.shown(QStringLiteral("namePromptField")); }));
    h.item(QStringLiteral("namePromptField"))->setProperty("text", QStringLiteral("Office"));
    ASSERT_TRUE(h.click(QStringLiteral("namePromptSave")));
    ASSERT_TRUE(spin([&] { return h.w.imported->state()->groups.at(0).name == QStringLiteral("Office"); }));
    const QString key = QStringLiteral("row:impgrp_") + group;
    ASSERT_TRUE(spin([&] {
        QQuickItem* now = h.item(key);
        return now && now->property("title").toString() == QStringLiteral("Office");
    }));
    // The header's own press still folds its section.
    header = QAccessible::queryAccessibleInterface(h.item(key));
    header->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(spin([&] { return h.item(key) && h.item(key)->property("collapsed").toBool(); }));
}

TEST(PortraitImportedView, ARowPulledSidewaysMeasuresItsLinkAndAnInformationRowDoesNot) {
    const QString a = vless(11, "A");
    Imported h([&](ActionsWorld& w) { w.importLinks({a, kInfo}); });
    ASSERT_TRUE(h.state);
    const int page = int(h.state->subPageIds().indexOf(QStringLiteral("imported")));
    ASSERT_GT(page, 0);
    // Lines by key as they are now: an update may give a line another delegate.
    const QString rowKey = QStringLiteral("imp__") + a, infoKey = QStringLiteral("imp__") + kInfo;
    const auto now = [&](const QString& key) { return h.item(QStringLiteral("row:") + key); };
    const auto rowSays = [&](const char* name) {
        QQuickItem* row = now(rowKey);
        return row ? row->property(name) : QVariant();
    };
    QQuickItem* info = h.line(infoKey);
    ASSERT_TRUE(info && h.line(rowKey));

    // The information entry's row: its badge where the latency goes, and no swipe.
    EXPECT_EQ(info->property("kind").toString(), QStringLiteral("infoRow"));
    EXPECT_TRUE(h.shown(findItem(info, QStringLiteral("infoBadge"))));
    // A reader hears the badge, made only on such rows, after the line's own words.
    const QString badge = findItem(info, QStringLiteral("infoBadge"))->property("label").toString();
    ASSERT_FALSE(badge.isEmpty());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(info)
                    ->text(QAccessible::Description)
                    .endsWith(QStringLiteral(", ") + badge));
    EXPECT_FALSE(h.shown(findItem(now(rowKey), QStringLiteral("infoBadge"))));
    h.pull(info, 70);
    h.pull(now(rowKey), 70);
    // A pull is the row's: the pager stays on the last page.
    ASSERT_TRUE(spin([&] { return h.singleAsked(a); }));
    ASSERT_TRUE(spin([&] { return rowSays("pinging").toBool(); }));
    EXPECT_FALSE(h.singleAsked(kInfo));
    EXPECT_EQ(h.item(QStringLiteral("pager"))->property("currentIndex").toInt(), page);
    for (const auto& s : h.w.measuring.singles)
        if (s->link == a) s->answer(PingResult::ok(87));
    ASSERT_TRUE(spin([&] { return rowSays("latency").toInt() == 87 && !rowSays("pinging").toBool(); }));
    // The content springs back to rest.
    const auto pulled = [&] {
        QQuickItem* row = now(rowKey);
        QQuickItem* swipe = row ? findItem(row, QStringLiteral("rowSwipe")) : nullptr;
        return swipe ? swipe->property("pull").toDouble() : -1.0;
    };
    EXPECT_TRUE(spin([&] { return pulled() == 0; }));
    EXPECT_EQ(h.w.measuring.singles.size(), 1u);

    // Less than the trigger measures nothing.
    h.pull(now(rowKey), 40);
    EXPECT_TRUE(spin([&] { return pulled() == 0; }));
    h.view->waitFrame();
    EXPECT_EQ(h.w.measuring.singles.size(), 1u);
}

}  // namespace
}  // namespace harlix::test
