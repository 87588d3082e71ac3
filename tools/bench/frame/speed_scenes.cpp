// A scripted speed test on the speed screen, as a pane and as a portrait page: five latency
// probes, the download climbing to 900 Mbit/s over 40 trace samples, the upload, the ring. Prints
// the gaps, the orb's paints against the frames, the trace's paints against its new samples, and
// that a hidden screen paints no orb while the test goes on.
#include "frame/frame_kit.h"

#include "design/motion.h"
#include "features/speed/screen/speed_orb_painter.h"
#include "features/speed/screen/speed_screen_state.h"
#include "features/speed/screen/trace_painter.h"

#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <cstdio>
#include <memory>

namespace harlix::bench {

namespace {

template <typename T>
class Published final : public Notifier<T> {
public:
    explicit Published(T initial) : Notifier<T>(std::move(initial)) {}
    void set(T value) { this->publish(std::move(value)); }
};

const QByteArray kSpeed =
    "import QtQuick\nimport Harlix.Speed\n"
    "Item { SpeedScreen { objectName: \"speed\"; anchors.fill: parent } }\n";

template <typename T>
T* findType(QQuickItem* at) {
    if (!at) return nullptr;
    if (auto* t = qobject_cast<T*>(at)) return t;
    for (QQuickItem* c : at->childItems())
        if (T* found = findType<T>(c)) return found;
    return nullptr;
}

// The script's states, one every `step` frames.
std::vector<SpeedState> script() {
    std::vector<SpeedState> out;
    SpeedState s;
    s.noteSeen = true;
    s.phase = SpeedPhase::preparing;
    out.push_back(s);
    s.phase = SpeedPhase::latency;
    for (int i = 1; i <= 5; ++i) {
        s.progress = i / 5.0;
        s.pingMs = 30 + i;
        out.push_back(s);
    }
    s.jitterMs = 3;
    s.phase = SpeedPhase::download;
    for (int i = 1; i <= 40; ++i) {
        s.progress = i / 40.0;
        s.mbps = 900.0 * i / 40;
        out.push_back(s);
    }
    s.downMbps = 900.0;
    s.phase = SpeedPhase::upload;
    for (int i = 1; i <= 20; ++i) {
        s.progress = i / 20.0;
        s.mbps = 300.0 * i / 20;
        out.push_back(s);
    }
    s.upMbps = 300.0;
    s.phase = SpeedPhase::done;
    s.progress = 1;
    s.mbps = 900.0;
    s.stability = SpeedStability{0, 1};
    out.push_back(s);
    return out;
}

void runSpeedTest(const char* name, QSize size) {
    Motion::setAppMedia(MotionMedia{false});
    auto speed = std::make_shared<Published<SpeedState>>(SpeedState{});
    auto vpn = std::make_shared<Published<VpnRuntime>>(VpnRuntime{});
    SpeedScreenParts parts;
    parts.speed = speed;
    parts.vpn = vpn;
    parts.mode = [] { return SpeedTestMode::full; };
    parts.sweepBusy = [] { return false; };
    parts.start = []() -> QCoro::Task<void> { co_return; };
    parts.cancel = [] {};
    parts.acceptNote = []() -> QCoro::Task<void> { co_return; };
    parts.timers = std::make_shared<QtLineNoteTimers>();
    parts.strings = [] { return Strings(QLocale(QLocale::English)); };
    parts.now = [] { return QDateTime::currentDateTime(); };
    SpeedScreenState state(parts);

    Scene scene(kSpeed, size);
    QQuickItem* view = nullptr;
    for (QQuickItem* c : scene.root() ? scene.root()->childItems() : QList<QQuickItem*>())
        if (c->objectName() == QLatin1String("speed")) view = c;
    if (!view) return;
    view->setProperty("screenState", QVariant::fromValue(&state));
    scene.showAndSettle();
    auto* orb = findType<SpeedOrbPainter>(scene.root());
    auto* trace = findType<TracePainter>(scene.root());
    if (!orb || !trace) {
        std::fprintf(stderr, "%s: the screen did not build\n", name);
        return;
    }
    int samples = 0;
    QObject::connect(&state, &SpeedScreenState::samplesChanged, [&] { ++samples; });

    const std::vector<SpeedState> states = script();
    constexpr int kStep = 6;  // frames a state is shown: ten states a second at 60 Hz
    std::size_t next = 0;
    int frame = 0;
    int framesShown = 0;
    int framesHidden = 0;
    bool hidden = false;
    Recorder rec(scene.view);
    const int orbBefore = orb->paints();
    const int traceBefore = trace->paints();
    // The shown frames in which the orb drew nothing, by their number.
    std::vector<int> unpainted;
    int paintsBefore = orb->paints();
    auto feed = QObject::connect(&scene.view, &QQuickWindow::frameSwapped, [&] {
        const bool painted = std::exchange(paintsBefore, orb->paints()) != orb->paints();
        // The window goes on drawing while the screen is hidden (its other animations); those
        // frames are not the screen's, and the states then come on the scene's own timer only.
        if (hidden) {
            ++framesHidden;
            return;
        }
        ++framesShown;
        if (!painted) unpainted.push_back(framesShown);
        if (++frame % kStep == 0 && next < states.size()) speed->set(states[next++]);
    });
    rec.open(true);
    spinUntil([&] { return next >= 30; }, std::chrono::seconds(60));
    rec.close();

    // Hidden mid-test: no orb paints for 5 s while the states go on arriving.
    const int orbAtHide = orb->paints();
    const std::size_t stateAtHide = next;
    // As the shells hide it behind another page: not shown, not visible.
    view->setProperty("shown", false);
    view->setVisible(false);
    hidden = true;
    QTimer states5;
    states5.setInterval(100);
    QObject::connect(&states5, &QTimer::timeout, [&] {
        if (next < states.size() - 1) speed->set(states[next++]);
    });
    states5.start();
    spinFor(std::chrono::seconds(5));
    states5.stop();
    const int orbHidden = orb->paints() - orbAtHide;
    const std::size_t stateMoved = next - stateAtHide;
    view->setVisible(true);
    view->setProperty("shown", true);
    hidden = false;

    rec.open(true);
    spinUntil([&] { return next >= states.size(); }, std::chrono::seconds(60));
    spinFor(std::chrono::milliseconds(1200));  // the ring
    rec.close();
    QObject::disconnect(feed);

    printGaps(name, rec.gaps());
    std::printf("%s: orb paints %d over %d shown frames; trace paints %d for %d new sample lists\n", name,
                orb->paints() - orbBefore - orbHidden, framesShown, trace->paints() - traceBefore, samples);
    std::printf("%s: shown frames without an orb paint %zu:", name, unpainted.size());
    for (int f : unpainted) std::printf(" %d", f);
    std::printf(
        "\n%s: hidden 5 s: orb paints %d, states that arrived %zu, window frames %d, phase at the end %s\n",
        name, orbHidden, stateMoved, framesHidden, qPrintable(speedPhaseText(state.phase())));

    // The orb's own drawing, off the frame clock: what one repaint of it costs.
    QImage canvas(orb->size().toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> paintMs;
    for (int i = 0; i < 60; ++i) {
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        const auto t0 = Clock::now();
        orb->paint(&p);
        paintMs.push_back(msSince(t0, Clock::now()));
    }
    std::sort(paintMs.begin(), paintMs.end());
    std::printf("%s: orb paint median %.2f ms (%dx%d)\n", name, paintMs[paintMs.size() / 2], canvas.width(),
                canvas.height());
}

void runSpeedPane() { runSpeedTest("speed: pane", QSize(420, 700)); }
void runSpeedPortrait() { runSpeedTest("speed: portrait", QSize(390, 844)); }

const FrameSceneAdd kSpeedPane{"speed-pane", runSpeedPane};
const FrameSceneAdd kSpeedPortrait{"speed-portrait", runSpeedPortrait};

}  // namespace

}  // namespace harlix::bench
