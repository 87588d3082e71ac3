// The portrait connect screen offscreen over a real state, at a phone's and a tablet's size, with
// real lists driven by synthetic drags: a pull past the firing distance connects once, a lifted
// finger settles the header by position and by fling, the next page follows the collapse, a row
// keeps its place through a connect while collapsed and goes down with an open header, the
// capsule sits where the strip's geometry says and mirrors in right-to-left text, the pills
// and rows read and press as a screen reader does it, a row that cannot be pulled still offers a
// reader its ping, and a multi-selection opens the rows' tick marks.
#include "support/quick_loader.h"

#include "connect_screen_state_fixture.h"

#include "core/providers/app_scope.h"
#include "design/motion.h"
#include "features/vpn/blocks/tab_strip_geometry.h"
#include "features/vpn/connect/portrait_header.h"
#include "features/vpn/connect/sub_pager.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ConnectPlugin)

namespace harlix {
namespace {

using namespace test;

std::vector<PingedConfig> rows(int first, int count) {
    std::vector<PingedConfig> out;
    for (int i = 0; i < count; ++i)
        out.push_back(row(first + i, QStringLiteral("S%1").arg(first + i), 40 + i));
    return out;
}

ConfigsState twoSubs() {
    return lists({group(QStringLiteral("sub_1"), QStringLiteral("Work"), rows(1, 30)),
                  group(QStringLiteral("sub_2"), QStringLiteral("Home"), rows(101, 30))},
                 {row(201, QStringLiteral("Mine"))});
}

QByteArray scene(QSize size, bool rtl) {
    return QStringLiteral(
               "import QtQuick\nimport Harlix.Vpn.Connect\nConnectScreen { width: %1; height: %2; "
               "desktop: false; LayoutMirroring.enabled: %3; LayoutMirroring.childrenInherit: true }\n")
        .arg(size.width())
        .arg(size.height())
        .arg(rtl ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

struct GuiFirst {
    GuiFirst() { guiApp(); }
};

// The screen over a restored choice, its state made by QML from these parts.
struct Portrait {
    GuiFirst gui;
    DataHome home;
    Screen screen;
    std::unique_ptr<QuickLoader> view;
    ConnectScreenState* state = nullptr;
    PortraitHeader* header = nullptr;

    Portrait(QSize size, bool rtl = false) {
        Motion::setAppMedia(MotionMedia{true});
        screen.lists->set(twoSubs());
        const ConnectScreenParts parts = screen.parts;
        screen.container.override(connectScreenPartsProvider, [parts](ProviderRef&) {
            return std::make_shared<const ConnectScreenParts>(parts);
        });
        AppScope::set(&screen.container);
        QCoro::waitFor(screen.settings->loaded());
        QCoro::waitFor(
            screen.settings->setLastSelection(vless(1, QStringLiteral("S1")), QStringLiteral("sub_1")));
        view = std::make_unique<QuickLoader>(scene(size, rtl), size);
        if (!view->loaded()) return;
        state = view->root()->property("screenState").value<ConnectScreenState*>();
        if (!state) return;
        settleUntil([&] { return !state->pending() && state->selectionRestored() && state->header(); });
        header = state->header();
        // A drag that starts while the hero still grows keeps the bounds it started with.
        settleUntil([&] { return !header->pending(); });
        settle();
    }
    ~Portrait() {
        view.reset();
        AppScope::set(nullptr);
        Motion::setAppMedia(std::nullopt);
    }

    void settle() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            view->waitFrame();
        }
    }
    QQuickItem* page(const QString& id) const { return view->find(QStringLiteral("pageRows:sub:") + id); }
    double offset(const QString& id) const {
        QQuickItem* p = page(id);
        return p ? p->property("contentY").toDouble() - p->property("originY").toDouble() : -1;
    }
    double distance() const { return header->layers().distance; }
    // A server row by its link, whatever section its key names.
    QQuickItem* rowOf(const QString& uri) const {
        return find(view->root(), QLatin1Char('|') + uri + QStringLiteral("|0"));
    }
    static QQuickItem* find(QQuickItem* item, const QString& tail) {
        if (item->isVisible() && item->objectName().startsWith(QStringLiteral("row:")) &&
            item->objectName().endsWith(tail))
            return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* hit = find(child, tail)) return hit;
        }
        return nullptr;
    }

    // A drag by (dx, dy) from `from`, in steps of 5 px `stepMs` apart; `hold` waits before the
    // release so that the lift carries no speed. `stallMs` stops the loop that long, in real
    // time, half way: the events' own times go on as before.
    void drag(QPoint from, int dx, int dy, int stepMs, bool hold, int stallMs = 0) {
        QQuickWindow* w = view->view();
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        const int steps = std::max(std::abs(dx), std::abs(dy)) / 5;
        QPoint at = from;
        for (int i = 1; i <= steps; ++i) {
            at = from + QPoint(dx * i / steps, dy * i / steps);
            if (stallMs > 0 && i == steps / 2) QThread::msleep(stallMs);
            QTest::mouseMove(w, at, stepMs);
        }
        if (hold) {
            QTest::mouseMove(w, at, 300);
            QTest::mouseMove(w, at, 300);
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, at, hold ? 300 : stepMs);
        settle();
    }
    void waitStill(const QString& id) {
        settleUntil([&] {
            QQuickItem* p = page(id);
            // The header's own settle runs on after the list has stopped.
            return p && !p->property("moving").toBool() && !header->pending();
        });
        settle();
    }
};

const QSize kSizes[] = {QSize(360, 750), QSize(800, 1280)};

TEST(PortraitFormView, APullPastTheFiringDistanceConnectsOnce) {
    for (const QSize size : kSizes) {
        SCOPED_TRACE(size.height());
        Portrait p(size);
        ASSERT_NE(p.header, nullptr);
        EXPECT_EQ(p.header->tall(), size.height() >= 760);
        ASSERT_NE(p.page(QStringLiteral("sub_1")), nullptr);
        const QPoint from(size.width() / 2, size.height() / 2);
        // Down past the distance and back above it, down again, then let go: one connect.
        QTest::mousePress(p.view->view(), Qt::LeftButton, {}, from);
        QPoint at = from;
        for (const int dy : {300, -200, 200}) {
            for (int i = 0; i < std::abs(dy) / 5; ++i) {
                at += QPoint(0, dy > 0 ? 5 : -5);
                QTest::mouseMove(p.view->view(), at, 10);
            }
        }
        EXPECT_GE(p.header->pull().pull(), HeaderCollapse::kPullFire);
        QTest::mouseRelease(p.view->view(), Qt::LeftButton, {}, at, 10);
        p.settle();
        EXPECT_EQ(p.screen.gate->calls, QStringList{QStringLiteral("connectWithAds S1")});
        p.waitStill(QStringLiteral("sub_1"));
        // A short pull that stays under the distance connects nothing more.
        p.drag(from, 0, 60, 10, true);
        p.waitStill(QStringLiteral("sub_1"));
        EXPECT_EQ(p.screen.gate->calls.size(), 1);
    }
}

TEST(PortraitFormView, ALiftedFingerSettlesTheHeaderByPositionAndFling) {
    struct Case {
        const char* name;
        double share;  // of the collapse distance dragged up
        int stepMs;
        bool hold;
        bool collapsed;
        int stallMs = 0;
    };
    const Case cases[] = {
        {"a short slow drag opens again", 0.3, 20, true, false},
        // A collection of the script heap, or a busy machine, between two moves: the finger
        // was no faster for it.
        {"a short slow drag with a stall in the loop opens again", 0.3, 20, true, false, 4},
        {"past half way, slowly, it collapses", 0.75, 20, true, true},
        {"a short fast flick upward collapses", 0.3, 1, false, true},
    };
    for (const QSize size : kSizes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.height()));
            Portrait p(size);
            ASSERT_NE(p.header, nullptr);
            const double d = p.distance();
            const QPoint from(size.width() / 2, size.height() * 2 / 3);
            p.drag(from, 0, -int(d * c.share) - 10, c.stepMs, c.hold, c.stallMs);
            p.waitStill(QStringLiteral("sub_1"));
            const double at = p.offset(QStringLiteral("sub_1"));
            if (c.collapsed)
                EXPECT_GE(at, d - 0.5);
            else
                EXPECT_NEAR(at, 0, 0.5);
            EXPECT_TRUE(p.screen.gate->calls.isEmpty());
        }
    }
}

TEST(PortraitFormView, TheNextPageFollowsTheCollapseAcrossASwipe) {
    for (const QSize size : kSizes) {
        SCOPED_TRACE(size.height());
        Portrait p(size);
        ASSERT_NE(p.header, nullptr);
        const double d = p.distance();
        p.drag(QPoint(size.width() / 2, size.height() * 2 / 3), 0, -int(d) - 40, 20, true);
        p.waitStill(QStringLiteral("sub_1"));
        ASSERT_GE(p.offset(QStringLiteral("sub_1")), d - 0.5);
        // A swipe toward the next page, the way the reading direction goes.
        p.drag(QPoint(size.width() - 40, size.height() / 2), -(size.width() - 80), 0, 5, false);
        ASSERT_TRUE(settleUntil([&] { return p.state->pager()->index() == 1; }));
        p.settle();
        EXPECT_EQ(p.header->activeKey(), QStringLiteral("sub:sub_2"));
        EXPECT_GE(p.offset(QStringLiteral("sub_2")), d - 0.5);
        EXPECT_GE(p.header->layers().collapse, d - 0.5);
    }
}

// The pager's pages by their keys, as it holds them now.
std::map<QString, QQuickItem*> pagesMade(const Portrait& p) {
    std::map<QString, QQuickItem*> out;
    QQuickItem* pager = p.view->find(QStringLiteral("pager"));
    if (!pager) return out;
    for (QQuickItem* c : pager->property("contentItem").value<QQuickItem*>()->childItems())
        if (c->objectName().startsWith(QStringLiteral("pageRows:"))) out.emplace(c->objectName(), c);
    return out;
}

TEST(PortraitFormView, PagesMadeAheadAreTheOnesASwipeShowsPageByPage) {
    Portrait p(QSize(360, 750));
    ASSERT_NE(p.header, nullptr);
    const int count = int(p.state->pager()->ids().size());
    ASSERT_EQ(count, 3);
    // Before any finger comes, every page is there, the far ones too.
    ASSERT_TRUE(settleUntil([&] { return int(pagesMade(p).size()) == count; }));
    const std::map<QString, QQuickItem*> before = pagesMade(p);
    QQuickItem* home = before.at(QStringLiteral("pageRows:sub:sub_2"));
    const QString s101 = vless(101, QStringLiteral("S101"));
    EXPECT_EQ(p.rowOf(s101), nullptr) << "a page out of sight is not drawn";
    // A page's own row delegate, drawn or not.
    const std::function<QQuickItem*(QQuickItem*)> rowIn = [&](QQuickItem* at) -> QQuickItem* {
        for (QQuickItem* c : at->childItems()) {
            if (c->objectName().startsWith(QStringLiteral("row:")) && c->objectName().contains(s101))
                return c;
            if (QQuickItem* hit = rowIn(c)) return hit;
        }
        return nullptr;
    };
    // Latencies come while the page is out of sight: it takes them once it is in sight.
    ConfigsState later = twoSubs();
    later.groups[1].configs[0].ping = 7;
    p.screen.lists->set(later);
    p.settle();
    ASSERT_NE(rowIn(home), nullptr);
    EXPECT_EQ(rowIn(home)->property("latency").toInt(), 40);

    const int w = p.view->view()->width(), h = p.view->view()->height();
    for (const int expected : {1, 2, 1, 0}) {
        SCOPED_TRACE(expected);
        const int from = p.state->pager()->index();
        // A long quick swipe still lands on the next page only.
        const int dx = expected > from ? -(w - 40) : w - 40;
        p.drag(QPoint(dx < 0 ? w - 20 : 20, h / 2), dx, 0, 5, false);
        ASSERT_TRUE(settleUntil([&] { return p.state->pager()->index() == expected; }));
        ASSERT_TRUE(settleUntil([&] {
            QQuickItem* pager = p.view->find(QStringLiteral("pager"));
            return pager && !pager->property("moving").toBool();
        }));
        p.settle();
        EXPECT_EQ(pagesMade(p), before) << "no page was made again";
        if (expected == 1) {
            QQuickItem* row = p.rowOf(s101);
            ASSERT_NE(row, nullptr);
            EXPECT_TRUE(home->isAncestorOf(row));
            EXPECT_EQ(row->property("latency").toInt(), 7);
            EXPECT_TRUE(home->isVisible());
            EXPECT_FALSE(before.at(QStringLiteral("pageRows:sub:sub_1"))->isVisible());
        }
    }
}

TEST(PortraitFormView, ARowKeepsItsPlaceThroughAConnectWhileCollapsed) {
    for (const QSize size : kSizes) {
        SCOPED_TRACE(size.height());
        Portrait p(size);
        ASSERT_NE(p.header, nullptr);
        const double d = p.distance();
        p.drag(QPoint(size.width() / 2, size.height() * 2 / 3), 0, -int(d) - 120, 20, true);
        p.waitStill(QStringLiteral("sub_1"));
        ASSERT_GE(p.offset(QStringLiteral("sub_1")), d);
        QQuickItem* item = p.rowOf(vless(6, QStringLiteral("S6")));
        ASSERT_NE(item, nullptr);
        const double before = item->mapToScene(QPointF(0, 0)).y();
        p.screen.tunnel->set(
            tunnelIn(VpnState::connected, vless(1, QStringLiteral("S1")), QStringLiteral("S1")));
        p.settle();
        EXPECT_GT(p.header->heroHeight(), p.header->hero().heroIdle());
        EXPECT_NEAR(item->mapToScene(QPointF(0, 0)).y(), before, 1.0);
    }
}

// Open, the header takes a connect's growth itself: the page keeps its offset, so the strip and
// the rows go down with the hero, however far the list has moved its origin.
TEST(PortraitFormView, AnOpenHeaderPushesTheRowsDownThroughAConnect) {
    for (const double at : {0.0, 50.0}) {
        SCOPED_TRACE(at);
        Portrait p(QSize(360, 750));
        ASSERT_NE(p.header, nullptr);
        QQuickItem* page = p.page(QStringLiteral("sub_1"));
        ASSERT_NE(page, nullptr);
        page->setProperty("contentY", page->property("originY").toDouble() + at);
        p.settle();
        QQuickItem* item = p.rowOf(vless(3, QStringLiteral("S3")));
        ASSERT_NE(item, nullptr);
        const double before = item->mapToScene(QPointF(0, 0)).y();
        const double heroBefore = p.header->heroHeight();
        const double stripBefore = p.header->stripTop();
        p.screen.tunnel->set(
            tunnelIn(VpnState::connected, vless(1, QStringLiteral("S1")), QStringLiteral("S1")));
        p.settle();
        const double growth = p.header->heroHeight() - heroBefore;
        EXPECT_GT(growth, 1.0);
        EXPECT_NEAR(p.offset(QStringLiteral("sub_1")), at, 0.5);
        EXPECT_NEAR(p.header->stripTop(), stripBefore + growth, 0.5);
        EXPECT_NEAR(item->mapToScene(QPointF(0, 0)).y(), before + growth, 1.0);
    }
}

TEST(PortraitFormView, TheCapsuleSitsWhereTheGeometrySaysAndMirrors) {
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        Portrait p(QSize(360, 750), rtl);
        ASSERT_NE(p.header, nullptr);
        QQuickItem* capsule = p.view->find(QStringLiteral("tabCapsule"));
        QQuickItem* first = p.view->find(QStringLiteral("pill:0"));
        QQuickItem* last = p.view->find(QStringLiteral("pill:2"));
        ASSERT_TRUE(capsule && first && last);
        // Measured apart from the view, from the same labels in the same font.
        const QFont font = TabStripGeometry::labelFont(QGuiApplication::font(), 1, false);
        const QStringList labels{QStringLiteral("Work"), QStringLiteral("Home"),
                                 p.state->texts().t("navConfigs")};
        std::vector<std::optional<double>> leads(3);
        leads[0] = 12.0;
        leads[1] = 12.0;
        const TabStripLayout layout =
            TabStripGeometry::measure(TabStripGeometry::labelWidths(labels, font), leads, 360);
        const TabCapsule at0 = TabStripGeometry::capsule(layout, 0);
        EXPECT_NEAR(capsule->width(), at0.right - at0.left, 0.5);
        EXPECT_NEAR(capsule->x(),
                    TabStripGeometry::physX(at0.left, at0.right - at0.left, layout.content, rtl), 0.5);
        EXPECT_EQ(first->x() > last->x(), rtl);
        // Half way to the second page the capsule stretches toward it.
        p.view->find(QStringLiteral("tabStrip"))->setProperty("value", 0.5);
        p.settle();
        const TabCapsule half = TabStripGeometry::capsule(layout, 0.5);
        EXPECT_NEAR(capsule->width(), half.right - half.left, 0.5);
    }
}

TEST(PortraitFormView, PillsAndRowsReadAndPress) {
    Portrait p(QSize(360, 750));
    ASSERT_NE(p.header, nullptr);
    struct Reading {
        const char* name;
        QString object;
        QAccessible::Role role;
        QString accessibleName;
        bool selected;
    };
    const Reading readings[] = {
        {"the current page's pill", QStringLiteral("pill:0"), QAccessible::PageTab, QStringLiteral("Work"),
         true},
        {"the next page's pill", QStringLiteral("pill:1"), QAccessible::PageTab, QStringLiteral("Home"),
         false},
    };
    for (const Reading& r : readings) {
        SCOPED_TRACE(r.name);
        QQuickItem* item = p.view->find(r.object);
        ASSERT_NE(item, nullptr);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), r.role);
        EXPECT_EQ(a->text(QAccessible::Name), r.accessibleName);
        EXPECT_EQ(a->state().selected, r.selected);
    }
    // The chosen row reads as selected.
    {
        QQuickItem* chosen = p.rowOf(vless(1, QStringLiteral("S1")));
        ASSERT_NE(chosen, nullptr);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(chosen);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::ListItem);
        EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("S1"));
        EXPECT_TRUE(a->state().selected);
    }
    // The second pill pressed moves the pages there.
    QAccessibleInterface* pill =
        QAccessible::queryAccessibleInterface(p.view->find(QStringLiteral("pill:1")));
    ASSERT_TRUE(pill && pill->actionInterface());
    pill->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(settleUntil([&] { return p.state->pager()->index() == 1; }));
    // Another row pressed becomes the choice.
    p.settle();
    QQuickItem* row = p.rowOf(vless(102, QStringLiteral("S102")));
    ASSERT_NE(row, nullptr);
    QAccessible::queryAccessibleInterface(row)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    p.settle();
    EXPECT_EQ(p.state->selectedKeyText(), vless(102, QStringLiteral("S102")));
}

QQuickItem* findItem(QQuickItem* at, const QString& name) {
    if (!at || at->objectName() == name) return at;
    for (QQuickItem* child : at->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

TEST(PortraitFormView, ARowsNameAndHostStartWhereTheLineStarts) {
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        Portrait p(QSize(360, 750), rtl);
        ASSERT_NE(p.header, nullptr);
        QQuickItem* row = p.rowOf(vless(1, QStringLiteral("S1")));
        ASSERT_NE(row, nullptr);
        for (const char* name : {"rowTitle", "rowHost"}) {
            SCOPED_TRACE(name);
            QQuickItem* text = findItem(row, QString::fromLatin1(name));
            ASSERT_NE(text, nullptr);
            // Latin letters either way: the line's direction places them, not the text's.
            EXPECT_EQ(text->property("effectiveHorizontalAlignment").toInt(),
                      rtl ? int(Qt::AlignRight) : int(Qt::AlignLeft));
        }
    }
}

// The accessible descendants of an item named `name` with the button role that a reader meets:
// Qt lists hidden items too, marked invisible.
std::vector<QAccessibleInterface*> buttonsNamed(QAccessibleInterface* a, const QString& name) {
    std::vector<QAccessibleInterface*> out;
    for (int i = 0; a && i < a->childCount(); ++i) {
        QAccessibleInterface* c = a->child(i);
        if (!c) continue;
        if (c->state().invisible) continue;
        if (c->role() == QAccessible::Button && c->text(QAccessible::Name) == name) out.push_back(c);
        for (QAccessibleInterface* d : buttonsNamed(c, name)) out.push_back(d);
    }
    return out;
}

// Pages the pager leaves sideways drags to cannot be pulled, but a reader still gets the ping
// there; a multi-selection takes it from every row and opens their tick marks, gliding with
// motion and at once without.
TEST(PortraitFormView, ARowThatCannotSwipeOffersAReaderItsPingAndSelectingOpensTheMarks) {
    Portrait p(QSize(360, 750));
    ASSERT_NE(p.header, nullptr);
    const QString s1 = vless(1, QStringLiteral("S1"));
    QQuickItem* row = p.rowOf(s1);
    ASSERT_NE(row, nullptr);
    // A subscription page followed by others: the rows leave sideways drags to the pager.
    EXPECT_FALSE(findItem(row, QStringLiteral("rowSwipe"))->isVisible());
    std::vector<QAccessibleInterface*> pings =
        buttonsNamed(QAccessible::queryAccessibleInterface(row), QStringLiteral("Ping"));
    ASSERT_EQ(pings.size(), 1u);
    QSignalSpy asked(p.view->root(), SIGNAL(pingRequested(QString, QString)));
    ASSERT_TRUE(pings[0]->actionInterface());
    pings[0]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0][0].toString(), QStringLiteral("sub_1"));
    EXPECT_EQ(asked[0][1].toString(), s1);

    const auto markOpen = [&] {
        QQuickItem* r = p.rowOf(s1);
        QQuickItem* m = r ? findItem(r, QStringLiteral("selectionMark")) : nullptr;
        return m && m->isVisible() ? m->width() : 0.0;
    };
    EXPECT_EQ(markOpen(), 0.0);
    // Without motion the marks snap open with the first frame.
    p.state->pressRow(QStringLiteral("sub_1"), s1, true);
    QCoreApplication::processEvents();
    p.view->waitFrame();
    p.view->waitFrame();
    EXPECT_EQ(markOpen(), 28.0);
    EXPECT_TRUE(
        buttonsNamed(QAccessible::queryAccessibleInterface(p.rowOf(s1)), QStringLiteral("Ping")).empty());
    p.state->_exitSelection();
    p.settle();
    EXPECT_EQ(markOpen(), 0.0);
    ASSERT_EQ(buttonsNamed(QAccessible::queryAccessibleInterface(p.rowOf(s1)), QStringLiteral("Ping")).size(),
              1u);

    // With motion they slide: seen part open before they rest open.
    Motion::setAppMedia(MotionMedia{false});
    p.state->pressRow(QStringLiteral("sub_1"), s1, true);
    bool between = false;
    ASSERT_TRUE(settleUntil([&] {
        p.view->waitFrame();
        const double w = markOpen();
        between = between || (w > 0 && w < 28);
        return w == 28.0;
    }));
    EXPECT_TRUE(between);
}

// The status line rolls to a new state: with motion the old text rises and fades over the new
// one, which comes up from below; without motion the new text stands in place at once.
TEST(PortraitFormView, TheStatusLineRollsFromOneStateToTheNext) {
    Portrait p(QSize(360, 750));
    ASSERT_NE(p.header, nullptr);
    QQuickItem* now = p.view->find(QStringLiteral("statusText"));
    QQuickItem* leaving = p.view->find(QStringLiteral("statusLeaving"));
    ASSERT_TRUE(now && leaving);
    EXPECT_EQ(now->property("text").toString(), QStringLiteral("Ready to connect"));
    EXPECT_FALSE(leaving->isVisible());

    p.screen.tunnel->set(tunnelIn(VpnState::connecting));
    QCoreApplication::processEvents();
    p.view->waitFrame();
    p.view->waitFrame();
    EXPECT_EQ(now->property("text").toString(), QStringLiteral("Connecting…"));
    EXPECT_EQ(now->y(), 0.0);
    EXPECT_EQ(now->opacity(), 1.0);
    EXPECT_FALSE(leaving->isVisible());

    Motion::setAppMedia(MotionMedia{false});
    p.screen.tunnel->set(tunnelIn(VpnState::connected, vless(1, QStringLiteral("S1")), QStringLiteral("S1")));
    ASSERT_TRUE(settleUntil([&] { return leaving->isVisible(); }));
    EXPECT_EQ(leaving->property("text").toString(), QStringLiteral("Connecting…"));
    EXPECT_EQ(now->property("text").toString(), QStringLiteral("Connected"));
    // Caught mid-roll: the new line below its place and faint, the old one above and fading.
    bool mid = false;
    ASSERT_TRUE(settleUntil([&] {
        p.view->waitFrame();
        if (leaving->isVisible() && now->y() > 0 && leaving->y() < 0 && now->opacity() < 1 &&
            leaving->opacity() < 1)
            mid = true;
        return !leaving->isVisible();
    }));
    EXPECT_TRUE(mid);
    EXPECT_EQ(now->y(), 0.0);
    EXPECT_EQ(now->opacity(), 1.0);
}

}  // namespace
}  // namespace harlix
