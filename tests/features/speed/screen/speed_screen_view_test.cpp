// The speed screen's QML offscreen over a state of its own: the orb read and pressed through
// accessibility, the note as a dialog, the trace after the second sample, the verdict and the
// orb's painter stepping only while the screen is shown.
#include <QAccessible>
#include <QPointer>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "features/speed/screen/speed_orb_painter.h"
#include "features/speed/screen/trace_painter.h"
#include "speed_fixture.h"
#include "support/quick_loader.h"

namespace harlix {
namespace {

using test::QuickLoader;

const QByteArray kScreen = "import QtQuick\nimport Harlix.Speed\nSpeedScreen { width: 420; height: 900 }\n";

QAccessibleInterface* accessible(QQuickItem* item) {
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

void press(QQuickItem* item) {
    QAccessibleInterface* a = accessible(item);
    ASSERT_TRUE(a && a->actionInterface());
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

TEST(SpeedScreenView, OrbStartsThroughTheNoteAndStops) {
    test::guiApp();
    test::SpeedRig rig;
    QuickLoader view(kScreen, QSize(420, 900));
    ASSERT_TRUE(view.loaded());
    view.root()->setProperty("screenState", QVariant::fromValue(rig.screen.get()));
    ASSERT_TRUE(view.waitFrame());
    QQuickItem* orb = view.require("speedOrb");
    ASSERT_TRUE(accessible(orb));
    EXPECT_EQ(accessible(orb)->text(QAccessible::Name).toStdString(), "Start");
    EXPECT_EQ(accessible(orb)->role(), QAccessible::Button);

    press(orb);
    ASSERT_TRUE(view.waitFrame());
    QQuickItem* note = view.require("speedNote");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(accessible(note)->role(), QAccessible::Dialog);
    EXPECT_EQ(rig.starts, 0);
    QMetaObject::invokeMethod(view.require("speedNoteOk"), "clicked");
    EXPECT_EQ(rig.accepts, 1);
    EXPECT_EQ(rig.starts, 1);
    ASSERT_TRUE(view.waitFrame());
    EXPECT_FALSE(note->isVisible());

    rig.phase(SpeedPhase::preparing);
    rig.phase(SpeedPhase::download, 42.5);
    ASSERT_TRUE(view.waitFrame());
    EXPECT_EQ(accessible(orb)->text(QAccessible::Name).toStdString(), "Stop");
    EXPECT_NE(accessible(orb)->text(QAccessible::Description).indexOf(QStringLiteral("42.5 Mbps")), -1)
        << accessible(orb)->text(QAccessible::Description).toStdString();
    EXPECT_FALSE(view.require("speedTrace")->isVisible()) << "one sample";
    rig.phase(SpeedPhase::download, 60);
    ASSERT_TRUE(view.waitFrame());
    EXPECT_TRUE(view.require("speedTrace")->isVisible());
    press(orb);
    EXPECT_EQ(rig.cancels, 1);
}

TEST(SpeedScreenView, VerdictAfterAFinishedTest) {
    test::guiApp();
    test::SpeedRig rig;
    QuickLoader view(kScreen, QSize(420, 900));
    ASSERT_TRUE(view.loaded());
    view.root()->setProperty("screenState", QVariant::fromValue(rig.screen.get()));
    EXPECT_FALSE(view.require("speedVerdict")->isVisible());
    rig.speed->set(rig.speed->state()->copyWith({.phase = SpeedPhase::done,
                                                 .pingMs = std::optional<int>(40),
                                                 .jitterMs = std::optional<int>(3),
                                                 .downMbps = std::optional<double>(30),
                                                 .upMbps = std::optional<double>(10)}));
    ASSERT_TRUE(view.waitFrame());
    EXPECT_TRUE(view.require("speedVerdict")->isVisible());
    EXPECT_EQ(accessible(view.require("speedOrb"))->text(QAccessible::Name).toStdString(), "Test again");
}

// Every item of that name in the tree under `at`.
void collect(QQuickItem* at, const QString& name, std::vector<QPointer<QQuickItem>>& out) {
    if (!at) return;
    if (at->objectName() == name) out.emplace_back(at);
    for (QQuickItem* c : at->childItems()) collect(c, name, out);
}
std::vector<QPointer<QQuickItem>> named(const QuickLoader& view, const char* name) {
    std::vector<QPointer<QQuickItem>> out;
    collect(view.root(), QString::fromLatin1(name), out);
    return out;
}

TEST(SpeedScreenView, CardsKeepTheirRowsWhileWhatTheyShowStays) {
    test::guiApp();
    test::SpeedRig rig;
    QuickLoader view(kScreen, QSize(420, 900));
    ASSERT_TRUE(view.loaded());
    view.root()->setProperty("screenState", QVariant::fromValue(rig.screen.get()));
    rig.phase(SpeedPhase::preparing);
    rig.phase(SpeedPhase::download, 12.5);
    ASSERT_TRUE(view.waitFrame());
    const std::vector<QPointer<QQuickItem>> cells = named(view, "speedStepCell");
    ASSERT_EQ(cells.size(), 3u);
    rig.phase(SpeedPhase::download, 80);
    ASSERT_TRUE(view.waitFrame());
    EXPECT_EQ(named(view, "speedStepCell"), cells) << "a new rate changes the cells' texts, not the cells";
    ASSERT_TRUE(cells[1]);
    EXPECT_EQ(accessible(cells[1])->text(QAccessible::Name).toStdString(), "Download 80.0 Mbps");

    rig.speed->set(rig.speed->state()->copyWith({.phase = SpeedPhase::done,
                                                 .pingMs = std::optional<int>(40),
                                                 .downMbps = std::optional<double>(80),
                                                 .upMbps = std::optional<double>(10)}));
    ASSERT_TRUE(view.waitFrame());
    const std::vector<QPointer<QQuickItem>> rows = named(view, "speedVerdictRow");
    ASSERT_EQ(rows.size(), 5u);
    // The connection and the sweep flag change what the orb may do, not the verdict: its rows
    // do not rise in again.
    rig.screen->setTickers(true);
    rig.status(VpnState::connecting);
    rig.sweep = true;
    rig.timers->advanceTo(rig.timers->now() + SpeedScreenState::kPollPeriod);
    ASSERT_TRUE(view.waitFrame());
    EXPECT_FALSE(rig.screen->orbEnabled());
    EXPECT_EQ(named(view, "speedVerdictRow"), rows);
    EXPECT_EQ(named(view, "speedStepCell"), cells);
}

TEST(SpeedScreenView, TheOrbPaintsOnlyWhileShown) {
    test::guiApp();
    test::SpeedRig rig;
    QuickLoader view(kScreen, QSize(420, 900));
    ASSERT_TRUE(view.loaded());
    view.root()->setProperty("screenState", QVariant::fromValue(rig.screen.get()));
    auto* painter = view.require<SpeedOrbPainter>("speedOrbPainter");
    ASSERT_TRUE(painter);
    // The ticker steps the model on the animation clock: a few of its frames repaint the orb.
    const int framesFrom = view.framesSwapped();
    for (int i = 0; i < 120 && painter->paints() < 4; ++i) view.waitFrame();
    EXPECT_GE(painter->paints(), 4);
    // Never more than one paint a frame, however many steps and states a frame took in.
    EXPECT_LE(painter->paints(), view.framesSwapped() - framesFrom + 1);
    EXPECT_TRUE(rig.screen->tickers());
    view.root()->setProperty("shown", false);
    ASSERT_TRUE(view.waitFrame());
    EXPECT_FALSE(rig.screen->tickers());
    const int hiddenFrom = painter->paints();
    for (int i = 0; i < 3; ++i) {
        view.root()->update();
        view.waitFrame(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(painter->paints(), hiddenFrom);
}

TEST(SpeedScreenView, AHiddenOrbPaintsNothingWhileTheTestGoesOnAndOnceWhenShown) {
    test::guiApp();
    test::SpeedRig rig;
    QuickLoader view(kScreen, QSize(420, 900));
    ASSERT_TRUE(view.loaded());
    view.root()->setProperty("screenState", QVariant::fromValue(rig.screen.get()));
    auto* painter = view.require<SpeedOrbPainter>("speedOrbPainter");
    auto* trace = view.require<TracePainter>("speedTrace");
    ASSERT_TRUE(painter && trace);
    rig.phase(SpeedPhase::download, 10);
    rig.phase(SpeedPhase::download, 11);
    for (int i = 0; i < 60 && (painter->paints() < 2 || trace->paints() < 1); ++i) view.waitFrame();
    // The trace keeps its place behind another page and, like the orb, paints nothing there.
    const int traceFrom = trace->paints();
    // Behind another page: neither shown nor visible. The step just asked for is not drawn
    // behind it either.
    rig.phase(SpeedPhase::download, 12);
    const int hiddenFrom = painter->paints();
    view.root()->setProperty("shown", false);
    view.root()->setVisible(false);
    ASSERT_TRUE(view.waitFrame());
    for (int i = 1; i <= 5; ++i) {
        rig.phase(SpeedPhase::download, 10.0 + 20 * i);
        view.waitFrame(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(painter->paints(), hiddenFrom);
    EXPECT_EQ(trace->paints(), traceFrom);
    EXPECT_EQ(rig.screen->speed().mbps, 110);
    // A loaded machine can swap more than one frame before the wait returns, and the ticker
    // paints each of them: the missed steps come in the first, never one paint a missed step.
    const int shownFrom = view.framesSwapped();
    view.root()->setVisible(true);
    view.root()->setProperty("shown", true);
    ASSERT_TRUE(view.waitFrame());
    const int framesShown = view.framesSwapped() - shownFrom;
    EXPECT_GE(painter->paints(), hiddenFrom + 1) << "the steps missed are drawn";
    EXPECT_LE(painter->paints(), hiddenFrom + framesShown) << "at most once a frame";
    EXPECT_EQ(trace->paints(), traceFrom + 1) << "the samples that came while hidden, once";
}

// Where a part of the screen is, in the window.
qreal sceneY(QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); }

// A new state puts the screen's parts in their places as it arrives, before the next frame: a
// part placed in the frame's own layout pass makes Qt's software loop draw one more frame,
// without the orb's step. Hidden and shown again, the screen moves none of its parts.
TEST(SpeedScreenView, PartsTakeTheirPlacesAsAStateArrivesAndKeepThemWhileHidden) {
    test::guiApp();
    test::SpeedRig rig;
    QuickLoader view(kScreen, QSize(420, 900));
    ASSERT_TRUE(view.loaded());
    view.root()->setProperty("screenState", QVariant::fromValue(rig.screen.get()));
    QQuickItem* steps = view.require("speedSteps");
    QQuickItem* verdict = view.require("speedVerdict");
    QQuickItem* number = view.require("speedOrbNumber");
    QQuickItem* label = view.require("speedOrbLabel");
    ASSERT_TRUE(steps && verdict && number && label);
    ASSERT_TRUE(view.waitFrame());

    struct Step {
        const char* name;
        std::function<void()> apply;
    };
    const Step script[] = {
        {"a test starts", [&] { rig.phase(SpeedPhase::preparing); }},
        {"the first download sample", [&] { rig.phase(SpeedPhase::download, 10); }},
        {"the second opens the trace", [&] { rig.phase(SpeedPhase::download, 20); }},
        {"the jitter under the latency",
         [&] { rig.speed->set(rig.speed->state()->copyWith({.jitterMs = std::optional<int>(3)})); }},
        {"done: stability and verdict",
         [&] {
             rig.speed->set(rig.speed->state()->copyWith(
                 {.phase = SpeedPhase::done,
                  .pingMs = std::optional<int>(40),
                  .downMbps = std::optional<double>(30),
                  .upMbps = std::optional<double>(10),
                  .stability = std::optional<SpeedStability>(SpeedStability{0, 1})}));
         }},
    };
    const auto places = [&] {
        // The label's own box: a new label slides into it, which is not a move of the box.
        return std::vector<qreal>{sceneY(steps),     steps->height(), sceneY(verdict),
                                  verdict->height(), sceneY(number),  label->parentItem()->y()};
    };
    for (const Step& step : script) {
        SCOPED_TRACE(step.name);
        const std::vector<qreal> before = places();
        step.apply();
        const std::vector<qreal> atOnce = places();
        ASSERT_TRUE(view.waitFrame());
        ASSERT_TRUE(view.waitFrame());
        EXPECT_EQ(places(), atOnce) << "moved in a later frame";
        if (std::string(step.name) != "the first download sample") {
            EXPECT_NE(atOnce, before) << "nothing moved";
        }
    }
    EXPECT_GT(verdict->height(), 0);

    const std::vector<qreal> shown = places();
    view.root()->setProperty("shown", false);
    view.root()->setVisible(false);
    ASSERT_TRUE(view.waitFrame());
    EXPECT_EQ(places(), shown) << "hiding moved parts";
    view.root()->setVisible(true);
    view.root()->setProperty("shown", true);
    EXPECT_EQ(places(), shown) << "showing moved parts";
    ASSERT_TRUE(view.waitFrame());
    EXPECT_EQ(places(), shown);
}

// Right to left, as the Persian shells lay it out, the latency cell stays at the start side: on
// the right, the upload on the left.
TEST(SpeedScreenView, TheStepsRunFromTheStartSideInEitherDirection) {
    test::guiApp();
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        test::SpeedRig rig;
        const QByteArray scene = QByteArray(
                                     "import QtQuick\nimport Harlix.Speed\nItem { width: 420; height: 900\n"
                                     "  LayoutMirroring.enabled: ") +
                                 (rtl ? "true" : "false") +
                                 "; LayoutMirroring.childrenInherit: true\n"
                                 "  SpeedScreen { objectName: \"screen\"; anchors.fill: parent } }\n";
        QuickLoader view(scene, QSize(420, 900));
        ASSERT_TRUE(view.loaded());
        view.require("screen")->setProperty("screenState", QVariant::fromValue(rig.screen.get()));
        ASSERT_TRUE(view.waitFrame());
        const std::vector<QPointer<QQuickItem>> cells = named(view, "speedStepCell");
        ASSERT_EQ(cells.size(), 3u);
        std::vector<qreal> xs(3);
        for (const QPointer<QQuickItem>& cell : cells)
            xs[static_cast<std::size_t>(cell->property("index").toInt())] = cell->mapToScene(QPointF()).x();
        if (rtl) {
            EXPECT_GT(xs[0], xs[1]);
            EXPECT_GT(xs[1], xs[2]);
        } else {
            EXPECT_LT(xs[0], xs[1]);
            EXPECT_LT(xs[1], xs[2]);
        }
    }
}

// The model stepped by hand, a frame rendered where the script says: what each phase of a test,
// hidden or shown, costs in paints. Script: t a ticker step, s a new state, f one frame, h hidden
// behind another page, v shown again.
struct PaintRow {
    const char* name;
    SpeedPhase phase;
    bool reduced;
    const char* script;
    int paints;
};

void PrintTo(const PaintRow& row, std::ostream* out) { *out << row.name; }

class OrbPaints : public testing::TestWithParam<PaintRow> {};

const QByteArray kPainter =
    "import QtQuick\nimport Harlix.Speed\n"
    "Item { SpeedOrbModel { id: m }\n"
    "  SpeedOrbPainter { objectName: \"painter\"; width: 200; height: 200; radius: 75; model: m } }\n";

TEST_P(OrbPaints, PerScript) {
    const PaintRow& row = GetParam();
    test::guiApp();
    QuickLoader view(kPainter, QSize(240, 240));
    ASSERT_TRUE(view.loaded());
    auto* painter = view.require<SpeedOrbPainter>("painter");
    ASSERT_TRUE(painter && painter->model());
    SpeedOrbModel& model = *painter->model();
    model.setReduced(row.reduced);
    SpeedState state;
    state.phase = row.phase;
    model.setState(state);
    ASSERT_TRUE(view.waitFrame());
    ASSERT_TRUE(view.waitFrame());
    const int from = painter->paints();
    double elapsed = 0;
    for (const char* c = row.script; *c; ++c) {
        switch (*c) {
            case 't':
                model.frame(elapsed += 0.016);
                break;
            case 's':
                state.progress += 0.1;
                state.mbps += 5;
                model.setState(state);
                break;
            case 'f':
                ASSERT_TRUE(view.waitFrame());
                break;
            case 'h':
                view.root()->setVisible(false);
                break;
            case 'v':
                view.root()->setVisible(true);
                break;
        }
    }
    EXPECT_EQ(painter->paints() - from, row.paints);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, OrbPaints,
    testing::Values(
        PaintRow{"idle, one a ticker frame", SpeedPhase::idle, false, "tftftf", 3},
        PaintRow{"latency, a probe and a tick in one frame", SpeedPhase::latency, false, "stftfstf", 3},
        PaintRow{"download, two ticks in one frame", SpeedPhase::download, false, "ttfttf", 2},
        PaintRow{"upload", SpeedPhase::upload, false, "tftftftf", 4},
        PaintRow{"done, the ring", SpeedPhase::done, false, "tftf", 2},
        PaintRow{"frames with nothing new", SpeedPhase::download, false, "tffff", 1},
        PaintRow{"hidden, a step asked for just before", SpeedPhase::download, false, "thftfsf", 0},
        PaintRow{"hidden, then shown: the missed steps once", SpeedPhase::upload, false, "htfsftfvfff", 1},
        PaintRow{"hidden, then shown with nothing new: drawn in the first frame", SpeedPhase::done, false,
                 "hfvff", 1},
        PaintRow{"reduced motion, one a state", SpeedPhase::download, true, "sfsfff", 2},
        PaintRow{"reduced motion, hidden", SpeedPhase::latency, true, "hsfsf", 0}),
    [](const testing::TestParamInfo<PaintRow>& p) {
        std::string name;
        for (const char* c = p.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

}  // namespace
}  // namespace harlix
