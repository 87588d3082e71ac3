// A subscription page of the portrait connect screen offscreen over a real state, re-sorted by
// new lists: the list keeps its delegates where they are and gives them other rows, and a row
// that moved is first drawn where it stood and then slides to its new place; a tap during the
// slide lands on the row where it is seen, rows off the window at both places and rows brought
// in from beyond the list's reach jump, a republish that keeps the order slides nothing, and a
// finger or a scroll holds the order until it ends.
#include "support/quick_loader.h"

#include "connect_screen_state_fixture.h"

#include "core/providers/app_scope.h"
#include "design/motion.h"
#include "features/vpn/blocks/flip_box.h"
#include "features/vpn/connect/group_rows_model.h"
#include "features/vpn/connect/portrait_header.h"
#include "features/vpn/connect/sub_pager.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ConnectPlugin)

namespace harlix {
namespace {

using namespace test;

constexpr int kRows = 30;

std::vector<PingedConfig> servers() {
    std::vector<PingedConfig> out;
    for (int i = 1; i <= kRows; ++i) out.push_back(row(i, QStringLiteral("S%1").arg(i), 40 + i));
    return out;
}

ConfigsState oneSub(std::vector<PingedConfig> rows) {
    return lists({group(QStringLiteral("sub_1"), QStringLiteral("Work"), std::move(rows))});
}

// What a row's face did after a re-sort: where it was drawn in the frame that first showed the
// new layout, and every place it was drawn at while sliding.
struct Track {
    QString key;         // the row it slid, when it did
    QString keyWatched;  // the row it showed when watching began
    std::optional<double> heldAt;
    std::optional<double> laidOutAt;
    std::vector<double> seen;
    int slidesBefore = 0;
};

struct GuiFirst {
    GuiFirst() { guiApp(); }
};

struct Page {
    GuiFirst gui;
    DataHome home;
    Screen screen;
    std::unique_ptr<QuickLoader> view;
    ConnectScreenState* state = nullptr;
    std::map<FlipBox*, Track> tracks;

    explicit Page(ConfigsState start = oneSub(servers())) {
        Motion::setAppMedia(MotionMedia{false});
        screen.lists->set(std::move(start));
        const ConnectScreenParts parts = screen.parts;
        screen.container.override(connectScreenPartsProvider, [parts](ProviderRef&) {
            return std::make_shared<const ConnectScreenParts>(parts);
        });
        AppScope::set(&screen.container);
        QCoro::waitFor(screen.settings->loaded());
        view = std::make_unique<QuickLoader>(
            "import QtQuick\nimport Harlix.Vpn.Connect\n"
            "ConnectScreen { width: 360; height: 750; desktop: false }\n",
            QSize(360, 750));
        if (!view->loaded()) return;
        state = view->root()->property("screenState").value<ConnectScreenState*>();
        if (!state) return;
        settleUntil([&] { return !state->pending() && state->header() && !state->header()->pending(); });
        settle();
    }
    ~Page() {
        tracks.clear();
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
    GroupRowsModel* model() const { return state->groupModel(QStringLiteral("sub_1")); }

    // The row faces on screen or in the list's cache, by row key; pooled delegates are hidden.
    std::map<QString, FlipBox*> faces() const {
        std::map<QString, FlipBox*> out;
        collect(view->root(), out, false);
        return out;
    }
    // With the pooled ones.
    std::vector<FlipBox*> allFaces() const {
        std::map<QString, FlipBox*> byKey;
        std::vector<FlipBox*> out;
        collect(view->root(), byKey, true, &out);
        return out;
    }
    static void collect(QQuickItem* item, std::map<QString, FlipBox*>& out, bool hidden,
                        std::vector<FlipBox*>* all = nullptr) {
        if (!hidden && !item->isVisible()) return;
        if (auto* box = qobject_cast<FlipBox*>(item); box && box->parentItem()) {
            const QString name = box->parentItem()->objectName();
            if (name.startsWith(QStringLiteral("row:"))) {
                out[name.mid(4)] = box;
                if (all) all->push_back(box);
            }
        }
        for (QQuickItem* child : item->childItems()) collect(child, out, hidden, all);
    }
    // Grouping by protocol is on by default: every row is in the VLESS section.
    static QString keyOf(int n, const QString& group = QStringLiteral("sub_1")) {
        return group + QStringLiteral("#p_VLESS|") + vless(n, QStringLiteral("S%1").arg(n)) +
               QStringLiteral("|0");
    }
    static double seenTop(QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); }
    static double layoutTop(FlipBox* box) { return seenTop(box->parentItem()); }

    // Watches every face there is now, pooled ones too.
    void watch() {
        tracks.clear();
        for (FlipBox* box : allFaces()) follow(box);
    }
    void follow(FlipBox* box) {
        Track& t = tracks[box];
        t.slidesBefore = box->slides();
        t.keyWatched = box->parentItem()->objectName().mid(4);
        QObject::connect(box, &FlipBox::slidingChanged, box, [this, box] {
            Track& tr = tracks[box];
            if (box->sliding() && !tr.heldAt) {
                tr.heldAt = seenTop(box);
                tr.laidOutAt = layoutTop(box);
                tr.key = box->parentItem()->objectName().mid(4);
            }
        });
        QObject::connect(box, &FlipBox::shiftChanged, box,
                         [this, box] { tracks[box].seen.push_back(seenTop(box)); });
    }
    int slides() const {
        int n = 0;
        for (const auto& [box, t] : tracks) n += box->slides() - t.slidesBefore;
        return n;
    }
    bool sliding() const {
        return std::any_of(tracks.begin(), tracks.end(), [](const auto& e) { return e.first->sliding(); });
    }
    void publish(std::vector<PingedConfig> rows) { screen.lists->set(oneSub(std::move(rows))); }
    // Links of `order` (row numbers) in that order.
    void publishOrder(const std::vector<int>& order) {
        std::vector<PingedConfig> rows;
        for (int n : order) rows.push_back(row(n, QStringLiteral("S%1").arg(n), 40 + n));
        publish(std::move(rows));
    }
    // What the face now showing row `n` did since watching began.
    const Track& trackOf(int n) {
        static const Track none;
        FlipBox* box = faces()[keyOf(n)];
        const auto it = box ? tracks.find(box) : tracks.end();
        return it == tracks.end() ? none : it->second;
    }
    int slidesOf(int n) {
        FlipBox* box = faces()[keyOf(n)];
        const auto it = box ? tracks.find(box) : tracks.end();
        return it == tracks.end() ? -1 : box->slides() - it->second.slidesBefore;
    }
    void waitSlidesOut() {
        settle();
        EXPECT_TRUE(settleUntil([&] { return !sliding(); }));
    }
};

// Rows numbered `first`... in the order of `order` (offsets from `first`).
std::vector<PingedConfig> rowsOf(int first, const std::vector<int>& order) {
    std::vector<PingedConfig> out;
    for (int i : order) out.push_back(row(first + i, QStringLiteral("S%1").arg(first + i), 40 + i));
    return out;
}

std::vector<int> numbered() {
    std::vector<int> out;
    for (int i = 1; i <= kRows; ++i) out.push_back(i);
    return out;
}

TEST(PortraitFlipView, AMovedRowIsDrawnWhereItStoodThenSlidesToItsNewPlace) {
    Page p;
    ASSERT_NE(p.state, nullptr);
    std::map<QString, FlipBox*> faces = p.faces();
    FlipBox* s3 = faces[Page::keyOf(3)];
    FlipBox* s1 = faces[Page::keyOf(1)];
    ASSERT_TRUE(s3 && s1);
    // Two rows the list holds below the window: off it at their old and at their new place.
    std::vector<int> below;
    for (int n = 6; n <= kRows; ++n) {
        FlipBox* f = faces[Page::keyOf(n)];
        if (f && Page::seenTop(f) > 760) below.push_back(n);
    }
    ASSERT_GE(below.size(), 2u) << "no rows cached below the window";
    const double s3Was = Page::seenTop(s3), s1Was = Page::seenTop(s1);
    const int epoch = p.model()->epoch();
    p.watch();
    // S3 to the top; the first two rows cached below the window change places.
    std::vector<int> order = numbered();
    order.erase(order.begin() + 2);
    order.insert(order.begin(), 3);
    std::swap(order[size_t(below[0] - 1)], order[size_t(below[1] - 1)]);
    p.publishOrder(order);
    p.waitSlidesOut();
    EXPECT_EQ(p.model()->epoch(), epoch + 1);
    EXPECT_EQ(p.faces()[Page::keyOf(3)], s1) << "the delegate at the top shows S3 now";

    const Track& t3 = p.trackOf(3);
    ASSERT_TRUE(t3.heldAt && t3.laidOutAt);
    EXPECT_EQ(t3.key, Page::keyOf(3));
    EXPECT_NEAR(*t3.heldAt, s3Was, 0.5) << "first drawn where it stood";
    EXPECT_NEAR(*t3.laidOutAt, s1Was, 0.5) << "laid out at the top at once";
    ASSERT_FALSE(t3.seen.empty());
    EXPECT_NEAR(t3.seen.back(), s1Was, 0.5);
    EXPECT_TRUE(std::is_sorted(t3.seen.rbegin(), t3.seen.rend())) << "it goes up, never back";
    EXPECT_GE(t3.seen.size(), 4u) << "it slid over frames rather than jumping";
    EXPECT_EQ(p.slidesOf(3), 1);
    // S1 went down one row, from its own place.
    const Track& t1 = p.trackOf(1);
    ASSERT_TRUE(t1.heldAt);
    EXPECT_EQ(t1.key, Page::keyOf(1));
    EXPECT_NEAR(*t1.heldAt, s1Was, 0.5);
    EXPECT_NEAR(Page::seenTop(p.faces()[Page::keyOf(1)]), s1Was + s1->height(), 0.5);
    for (const int n : {below[0], below[1]}) {
        SCOPED_TRACE(n);
        FlipBox* f = p.faces()[Page::keyOf(n)];
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(p.slidesOf(n), 0);
        EXPECT_EQ(Page::seenTop(f), Page::layoutTop(f));
    }
}

// S1 and S2 change places: early in the slide S1 is still seen over the place S2 is laid out at,
// and S2 below it.
TEST(PortraitFlipView, ATapDuringTheSlideLandsOnTheRowWhereItIsSeen) {
    Page p;
    ASSERT_NE(p.state, nullptr);
    FlipBox* s1 = p.faces()[Page::keyOf(1)];
    ASSERT_NE(s1, nullptr);
    const double rowH = s1->height();
    std::vector<int> order = numbered();
    std::swap(order[0], order[1]);
    p.publishOrder(order);
    // Less than a quarter of the way: S1's middle is still above S2's seen top.
    ASSERT_TRUE(settleUntil([&] {
        s1 = p.faces()[Page::keyOf(1)];
        return s1 && s1->sliding() && s1->shift() <= -0.75 * rowH;
    }));
    const QPointF middle = s1->mapToScene(QPointF(s1->width() / 2, rowH / 2));
    QTest::mouseClick(p.view->view(), Qt::LeftButton, {}, middle.toPoint());
    EXPECT_TRUE(settleUntil([&] { return p.state->selectedKeyText() == vless(1, QStringLiteral("S1")); }))
        << p.state->selectedKeyText().toStdString();
    p.waitSlidesOut();
}

// Nearly reversed: the rows at the top leave the list's reach and those from the end come in on
// the delegates the leavers had, in the same layout; only the row that stays in reach slides.
TEST(PortraitFlipView, RowsBroughtInFromBeyondTheListsReachDoNotSlide) {
    Page p;
    ASSERT_NE(p.state, nullptr);
    std::map<QString, double> before;
    for (const auto& [key, box] : p.faces()) before[key] = Page::seenTop(box);
    p.watch();
    // S2 goes up a row; the rest but S1 reversed, S1 last.
    std::vector<int> order{2};
    for (int n = kRows; n >= 3; --n) order.push_back(n);
    order.push_back(1);
    p.publishOrder(order);
    p.waitSlidesOut();
    int slid = 0;
    for (const auto& [box, t] : p.tracks) {
        if (box->slides() == t.slidesBefore) continue;
        ++slid;
        SCOPED_TRACE(t.key.toStdString());
        ASSERT_TRUE(t.heldAt);
        const auto was = before.find(t.key);
        ASSERT_NE(was, before.end()) << "a row the list did not hold slid in, from " << *t.heldAt << " to "
                                     << *t.laidOutAt << ", showing " << t.keyWatched.toStdString()
                                     << " before";
        EXPECT_NEAR(*t.heldAt, was->second, 0.5) << "slid from another row's place";
    }
    EXPECT_EQ(slid, 1);
    int reused = 0;
    for (const auto& [key, box] : p.faces()) {
        SCOPED_TRACE(key.toStdString());
        if (p.tracks.count(box) && !before.count(key)) ++reused;
        // Made for the new order: nothing to slide from.
        if (!p.tracks.count(box)) {
            EXPECT_EQ(box->slides(), 0);
        }
        EXPECT_EQ(Page::seenTop(box), Page::layoutTop(box));
    }
    EXPECT_GT(reused, 0) << "no delegate was given a row brought in";
}

// The pager keeps every page made: one out of sight re-sorted takes its new order as it comes
// into sight, in one change, and its rows jump there rather than slide from a layout not shown.
TEST(PortraitFlipView, APageReSortedOutOfSightShowsItsNewOrderWithoutSliding) {
    std::vector<int> order;
    for (int i = 0; i < kRows; ++i) order.push_back(i);
    const auto both = [&](const std::vector<int>& second) {
        return lists({group(QStringLiteral("sub_1"), QStringLiteral("Work"), rowsOf(1, order)),
                      group(QStringLiteral("sub_2"), QStringLiteral("Home"), rowsOf(101, second))});
    };
    Page p(both(order));
    ASSERT_NE(p.state, nullptr);
    GroupRowsModel* second = p.state->groupModel(QStringLiteral("sub_2"));
    ASSERT_NE(second, nullptr);
    const int epoch = second->epoch();
    p.watch();
    // S103 to the top of the page out of sight.
    std::vector<int> resorted = order;
    resorted.erase(resorted.begin() + 2);
    resorted.insert(resorted.begin(), 2);
    p.screen.lists->set(both(resorted));
    p.settle();
    EXPECT_EQ(second->epoch(), epoch + 1);
    EXPECT_EQ(p.slides(), 0);
    QQuickItem* pager = p.view->find(QStringLiteral("pager"));
    ASSERT_NE(pager, nullptr);
    pager->setProperty("currentIndex", 1);
    ASSERT_TRUE(settleUntil([&] { return p.state->pager()->index() == 1; }));
    p.waitSlidesOut();
    EXPECT_EQ(p.slides(), 0);
    std::map<QString, FlipBox*> faces = p.faces();
    FlipBox* s103 = faces[Page::keyOf(103, QStringLiteral("sub_2"))];
    FlipBox* s101 = faces[Page::keyOf(101, QStringLiteral("sub_2"))];
    ASSERT_TRUE(s103 && s101);
    EXPECT_LT(Page::seenTop(s103), Page::seenTop(s101)) << "the new order is shown";
    EXPECT_EQ(Page::seenTop(s103), Page::layoutTop(s103));
}

TEST(PortraitFlipView, ARepublishThatKeepsTheOrderSlidesNothing) {
    Page p;
    ASSERT_NE(p.state, nullptr);
    const int epoch = p.model()->epoch();
    p.watch();
    std::vector<PingedConfig> rows = servers();
    for (PingedConfig& r : rows) r.ping = *r.ping + 7;
    p.publish(rows);
    p.settle();
    EXPECT_EQ(p.model()->epoch(), epoch);
    EXPECT_EQ(p.slides(), 0);
    EXPECT_FALSE(p.sliding());
}

// A finger on the page or a scroll of its list, as the form reports them to the state.
TEST(PortraitFlipView, AHeldListKeepsItsOrderAndSlidesOnceLetGo) {
    struct Case {
        const char* name;
        void (ConnectScreenState::*hold)();
        void (ConnectScreenState::*letGo)();
    } const cases[] = {
        {"a finger", &ConnectScreenState::pointerDown, &ConnectScreenState::pointerUp},
        {"a scroll", &ConnectScreenState::scrollStarted, &ConnectScreenState::scrollEnded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        ASSERT_NE(p.state, nullptr);
        FlipBox* s3 = p.faces()[Page::keyOf(3)];
        FlipBox* s1 = p.faces()[Page::keyOf(1)];
        ASSERT_TRUE(s3 && s1);
        const double s3Was = Page::seenTop(s3), s1Was = Page::seenTop(s1);
        const int epoch = p.model()->epoch();
        (p.state->*c.hold)();
        p.watch();
        std::vector<int> order = numbered();
        order.erase(order.begin() + 2);
        order.insert(order.begin(), 3);
        p.publishOrder(order);
        p.settle();
        EXPECT_EQ(p.model()->epoch(), epoch);
        EXPECT_EQ(p.slides(), 0);
        EXPECT_FALSE(p.sliding());
        EXPECT_EQ(Page::layoutTop(s3), s3Was) << "the held order moved a row";
        (p.state->*c.letGo)();
        p.waitSlidesOut();
        EXPECT_EQ(p.model()->epoch(), epoch + 1);
        const Track& t3 = p.trackOf(3);
        ASSERT_TRUE(t3.heldAt);
        EXPECT_NEAR(*t3.heldAt, s3Was, 0.5);
        EXPECT_NEAR(Page::seenTop(p.faces()[Page::keyOf(3)]), s1Was, 0.5);
        EXPECT_EQ(p.slidesOf(3), 1);
    }
}

}  // namespace
}  // namespace harlix
