// Frame pacing of scenes in a QQuickView on Xvfb with Qt Quick's software renderer, where frames
// come at 60 Hz: the gaps between frameSwapped while a script runs. Prints per scene the count,
// p50, p99, max and the gaps over 25 ms (dropped frames); and the frames of a hidden and of a
// minimised window over 5 s, which should be none. Starts its own Xvfb unless --display is given.
//
//     frame_bench [--display :N] [--scene NAME]...
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractListModel>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/builtin_values.h"
#include "core/providers/app_scope.h"
#include "core/providers/provider_container.h"
#include "core/state/app_activity.h"
#include "data/models/json.h"
#include "design/motion.h"
#include "design/theme_switch_fade.h"
#include "design/tolmar_tokens.h"
#include "features/vpn/blocks/flip_box.h"
#include "features/vpn/blocks/power_orb_icon.h"
#include "features/vpn/blocks/power_orb_painter.h"
#include "features/vpn/blocks/resort_pacer.h"
#include "frame/frame_kit.h"
#include "harlix_room_plugins.h"
#include "own_xvfb.h"
#include "vpn_core/runtime/vpn_status.h"

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_AppPlugin)

namespace {

using namespace harlix::bench;

const QByteArray kBare = R"(
import QtQuick
Rectangle {
    color: "#101018"
    Rectangle {
        width: 80; height: 80; radius: 12; color: "#8060e0"; y: 300
        NumberAnimation on x { from: 0; to: 1000; duration: 1000; loops: Animation.Infinite }
    }
})";

// The look cross-fade over a page like the app's: the aurora, cards of text bound to tokens.
const QByteArray kThemeFade = R"(
import QtQuick
import Harlix.Design
ThemeSwitchFade {
    id: fade
    objectName: "fade"
    AuroraBackground {
        anchors.fill: parent
        dark: fade.dark
        Flow {
            anchors.fill: parent; anchors.margins: 24; spacing: 12
            Repeater {
                model: 120
                Rectangle {
                    width: 160; height: 56; radius: 12
                    color: TolmarTokens.surface
                    border.color: TolmarTokens.hairline
                    Text {
                        anchors.centerIn: parent
                        text: "Server " + index
                        color: TolmarTokens.textPrimary
                        font.pixelSize: 14
                    }
                }
            }
        }
    }
})";

void benchBare() {
    Scene scene(kBare);
    if (!scene.root()) return;
    scene.showAndSettle();
    Recorder rec(scene.view);
    rec.open(false);
    spinFor(std::chrono::seconds(4));
    rec.close();
    printGaps("bare rectangle", rec.gaps());
}

void benchThemeFade() {
    harlix::Motion::setAppMedia(harlix::MotionMedia{false});
    Scene scene(kThemeFade);
    if (!scene.root()) return;
    auto* fade = qobject_cast<harlix::ThemeSwitchFade*>(scene.root());
    scene.showAndSettle();
    Recorder rec(scene.view);
    for (int i = 0; i < 8; ++i) {
        const bool dark = !fade->dark();
        rec.open(true);
        harlix::TolmarTokens::active = dark ? harlix::Brightness::dark : harlix::Brightness::light;
        fade->setDark(dark);
        spinUntil([&] { return fade->fading(); }, std::chrono::seconds(2));
        spinUntil([&] { return !fade->fading(); }, std::chrono::seconds(5));
        rec.close();
        spinFor(std::chrono::milliseconds(100));  // a still screen between changes
    }
    printGaps("theme cross-fade", rec.gaps());
}

QQuickItem* findItem(QQuickItem* at, const QString& name) {
    if (!at) return nullptr;
    if (at->objectName() == name) return at;
    for (QQuickItem* c : at->childItems())
        if (QQuickItem* found = findItem(c, name)) return found;
    return nullptr;
}

// The gate's three slots, found once: walking the whole tree at each turn of the wait took the
// frames' own time while the dashboard was made.
struct GateSlots {
    QQuickItem* splash = nullptr;
    QQuickItem* onboarding = nullptr;
    QQuickItem* dashboard = nullptr;
    explicit GateSlots(QQuickItem* root)
        : splash(findItem(root, QStringLiteral("splashSlot"))),
          onboarding(findItem(root, QStringLiteral("onboardingSlot"))),
          dashboard(findItem(root, QStringLiteral("dashboardSlot"))) {}
    bool found() const { return splash && onboarding && dashboard; }
    // Only `shown` is fully in; the others are gone.
    bool settledOn(const QQuickItem* shown) const {
        for (const QQuickItem* slot : {splash, onboarding, dashboard})
            if (slot->opacity() != (slot == shown ? 1.0 : 0.0)) return false;
        return true;
    }
};

// The built-in values with every outside address on a closed local port, so the boot step's
// endpoint discovery fails at once and reaches nothing outside. The app's own come from beside the
// program (or HARLIX_BUILTIN): a copy of the program elsewhere has none to start from.
bool useOfflineBuiltins(const QString& path) {
    QFile in(harlix::BuiltinValues::defaultPath());
    std::optional<harlix::Json> doc;
    if (in.open(QIODevice::ReadOnly)) doc = harlix::parseJson(in.readAll());
    if (!doc || !doc->is_object()) {
        std::fprintf(stderr, "gate: no built-in values to read at %s\n", qPrintable(in.fileName()));
        return false;
    }
    const std::string closed = "http://127.0.0.1:9";
    for (const char* key : {"rulesOrigin", "defaultBackendOrigin", "frontOrigin", "internetCheckUrl"})
        (*doc)[key] = closed;
    (*doc)["bootstrapSources"] = harlix::Json::array({closed + "/endpoints.json"});
    (*doc)["connectivityCheckUrls"] = harlix::Json::array({closed + "/generate_204"});
    (*doc)["dohResolvers"] = harlix::Json::array({"127.0.0.1"});
    (*doc)["frontIp"] = "127.0.0.1";
    for (const char* key : {"dnsProbeName", "speedTestHost", "downloadHost"}) (*doc)[key] = "127.0.0.1";
    (*doc)["lineTargets"] = harlix::Json{{"domestic", {"127.0.0.1:9"}}, {"international", {"127.0.0.1:9"}}};
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(harlix::dumpJson(*doc).toUtf8()) < 0) {
        std::fprintf(stderr, "gate: cannot write offline built-in values to %s\n", qPrintable(path));
        return false;
    }
    qputenv("HARLIX_BUILTIN", QFile::encodeName(path));
    return true;
}

// The app's root on a first start, in its own data folders: the gate's fade from the splash to
// the onboarding placeholder, and from it, when its button is done, to the dashboard.
void benchGateFade() {
    harlix::Motion::setAppMedia(harlix::MotionMedia{false});
    QTemporaryDir values;
    if (!useOfflineBuiltins(values.filePath(QStringLiteral("builtin.json")))) return;
    std::vector<double> toOnboarding, toDashboard;
    for (int round = 0; round < 5; ++round) {
        QTemporaryDir home;
        for (const char* var :
             {"APPDATA", "LOCALAPPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            qputenv(var, home.filePath(QString::fromLatin1(var)).toUtf8());
        auto container = std::make_unique<harlix::ProviderContainer>();
        harlix::AppScope::set(container.get());
        {
            QQuickView view;
            view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
            view.setResizeMode(QQuickView::SizeRootObjectToView);
            view.resize(1100, 700);
            Recorder rec(view);
            view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Harlix/App/TolmarApp.qml")));
            if (!view.rootObject()) {
                for (const QQmlError& e : view.errors())
                    std::fprintf(stderr, "gate: %s\n", qPrintable(e.toString()));
                harlix::AppScope::set(nullptr);
                return;
            }
            view.show();
            // The fade starts when the onboarding slot's opacity first moves off 0.
            GateSlots gateSlots(nullptr);
            spinUntil([&] { return (gateSlots = GateSlots(view.rootObject())).found(); },
                      std::chrono::seconds(10));
            if (!gateSlots.found()) {
                std::fprintf(stderr, "gate: the gate's slots are not there\n");
                harlix::AppScope::set(nullptr);
                return;
            }
            QQuickItem* slot = gateSlots.onboarding;
            bool fading = false;
            QObject::connect(slot, &QQuickItem::opacityChanged, [&] {
                if (!fading) rec.open(true);
                fading = true;
            });
            const std::size_t before = rec.gaps().size();
            const bool onboarding = spinUntil([&] { return gateSlots.settledOn(gateSlots.onboarding); },
                                              std::chrono::seconds(10));
            rec.close();
            toOnboarding.insert(toOnboarding.end(), rec.gaps().begin() + static_cast<std::ptrdiff_t>(before),
                                rec.gaps().end());
            const std::size_t middle = rec.gaps().size();
            QQuickItem* screen = findItem(view.rootObject(), QStringLiteral("onboardingScreen"));
            if (!onboarding || !screen) {
                std::fprintf(stderr, "gate: the onboarding placeholder did not settle\n");
                harlix::AppScope::set(nullptr);
                return;
            }
            spinFor(std::chrono::milliseconds(100));
            rec.open(true);
            QMetaObject::invokeMethod(screen, "done");
            spinUntil([&] { return gateSlots.settledOn(gateSlots.dashboard); }, std::chrono::seconds(10));
            rec.close();
            toDashboard.insert(toDashboard.end(), rec.gaps().begin() + static_cast<std::ptrdiff_t>(middle),
                               rec.gaps().end());
        }
        harlix::AppScope::set(nullptr);
    }
    printGaps("gate: to onboarding", toOnboarding);
    printGaps("gate: to dashboard", toDashboard);
}

// A window that is not shown must not draw, though its scene animates.
void benchHidden(bool minimise) {
    Scene scene(kBare);
    if (!scene.root()) return;
    scene.showAndSettle();
    Recorder rec(scene.view);
    if (minimise)
        scene.view.showMinimized();
    else
        scene.view.hide();
    spinFor(std::chrono::milliseconds(200));  // the frame in flight when it went
    const int before = rec.swaps();
    spinFor(std::chrono::seconds(5));
    std::printf(
        "%-22s %d frames in 5 s%s\n", minimise ? "minimised 5 s" : "hidden 5 s", rec.swaps() - before,
        minimise && scene.view.isExposed() ? " (still exposed: no window manager to iconify it)" : "");
}

// 300 rows of a group, 40 of them on screen, re-sorted 20 times at 150 ms, so that the slides of
// one re-sort still run when the next one comes; each new order comes in through a ResortPacer,
// as a list's should. Besides the gaps: row geometry changes outside the layout that follows a
// re-sort (the slides must cause none), and rows off the window at their old and their new place
// that slid anyway (none should).
const QByteArray kFlipRows = R"(
import QtQuick
import Harlix.Vpn.Blocks
// A list view as the app's lists are, its cache holding every row so that each one's slide (or
// its absence off screen) can be checked.
ListView {
    id: list
    property int epoch: 0
    cacheBuffer: 300 * 17.5
    delegate: FlipBox {
        id: row
        required property int n
        objectName: "flipRow"
        width: list.width
        height: 17.5
        epoch: list.epoch
        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: 4
            color: "#1c1c2a"
            Text {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "Server " + row.n + "   " + (row.n * 37 % 900 + 40) + " ms"
                color: "#e0e0f0"
                font.pixelSize: 11
            }
        }
    }
}
)";

// The rows in a model of their own, brought into a new order by moves as the app's row models
// re-sort by latency.
class FlipRows : public QAbstractListModel {
public:
    FlipRows() {
        for (int i = 0; i < 300; ++i) shown_.push_back(i);
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(shown_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::UserRole || !index.isValid()) return {};
        return shown_[static_cast<std::size_t>(index.row())];
    }
    QHash<int, QByteArray> roleNames() const override { return {{Qt::UserRole, "n"}}; }
    void resort(const std::vector<int>& order) {
        for (int i = 0; i < static_cast<int>(order.size()); ++i) {
            const auto at = std::find(shown_.begin() + i, shown_.end(), order[static_cast<std::size_t>(i)]);
            const int j = static_cast<int>(at - shown_.begin());
            if (j == i) continue;
            beginMoveRows({}, j, j, {}, i);
            const int value = *at;
            shown_.erase(at);
            shown_.insert(shown_.begin() + i, value);
            endMoveRows();
        }
    }

private:
    std::vector<int> shown_;
};

void benchFlipRows() {
    harlix::Motion::setAppMedia(harlix::MotionMedia{false});
    Scene scene(kFlipRows);
    if (!scene.root()) return;
    FlipRows model;
    scene.root()->setProperty("model", QVariant::fromValue(static_cast<QObject*>(&model)));
    scene.showAndSettle();
    std::vector<harlix::FlipBox*> rows;  // by the item tree: a view's rows have no QObject parent
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* at) {
        if (auto* b = qobject_cast<harlix::FlipBox*>(at)) rows.push_back(b);
        for (QQuickItem* c : at->childItems()) collect(c);
    };
    // The view makes the rows of its cache over the frames after the first.
    spinUntil(
        [&] {
            rows.clear();
            collect(scene.root());
            return rows.size() == 300;
        },
        std::chrono::seconds(5));
    if (rows.size() != 300) {
        std::fprintf(stderr, "flip rows: %zu rows made\n", rows.size());
        return;
    }
    const double band = scene.view.height();
    auto top = [](harlix::FlipBox* b) { return b->parentItem()->mapToScene(b->position()).y(); };
    bool relayoutExpected = false;  // a re-sort's own layout, up to the next frame's polish pass
    long strayLayouts = 0;
    for (harlix::FlipBox* b : rows) {
        auto count = [&] {
            if (!relayoutExpected) ++strayLayouts;
        };
        QObject::connect(b, &QQuickItem::yChanged, count);
        QObject::connect(b, &QQuickItem::heightChanged, count);
        QObject::connect(b, &QQuickItem::widthChanged, count);
    }
    QObject::connect(&scene.view, &QQuickWindow::afterAnimating, [&] { relayoutExpected = false; });

    Recorder rec(scene.view);
    Recorder between(scene.view);  // the same frames less each re-sort's own: the slides alone
    std::srand(20);
    long offBoth = 0, offBothSlid = 0, slid = 0;
    // The model's moves and the list's layout of them, and when after the last frame they ran.
    std::vector<double> movesMs, layoutMs, landedMs;
    Clock::time_point lastSwap = Clock::now();
    QObject::connect(&scene.view, &QQuickWindow::frameSwapped, [&] { lastSwap = Clock::now(); });
    std::vector<int> wanted;
    int epoch = 0;
    std::vector<double> before(rows.size());
    std::vector<int> slidesBefore(rows.size());
    harlix::ResortPacer pacer(scene.root(), [&] {
        landedMs.push_back(msSince(lastSwap, Clock::now()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            before[i] = rows[i]->mapToScene(QPointF(0, 0)).y();  // where it is seen as the order changes
            slidesBefore[i] = rows[i]->slides();
        }
        const auto called = Clock::now();
        relayoutExpected = true;
        model.resort(wanted);
        scene.root()->setProperty("epoch", ++epoch);
        const auto moved = Clock::now();
        scene.root()->ensurePolished();  // timed here; the pacer's own then finds it done
        movesMs.push_back(msSince(called, moved));
        layoutMs.push_back(msSince(moved, Clock::now()));
    });
    rec.open(true);
    for (int round = 0; round < 20; ++round) {
        std::vector<int> n(rows.size());
        for (std::size_t i = 0; i < n.size(); ++i) n[i] = static_cast<int>(i);
        for (std::size_t i = n.size() - 1; i > 0; --i)
            std::swap(n[i], n[static_cast<std::size_t>(std::rand()) % (i + 1)]);
        between.close();
        wanted = std::move(n);
        const int applied = pacer.applied();
        const auto asked = Clock::now();
        pacer.request();
        spinUntil([&] { return pacer.applied() > applied; }, std::chrono::seconds(1));
        // The orders keep coming 150 ms and a frame apart, however long one waited for its frame.
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
        const int swaps = rec.swaps();
        spinUntil([&] { return rec.swaps() > swaps; }, std::chrono::seconds(1));
        between.open(true);
        spinFor(std::chrono::milliseconds(150) - waited);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const double after = top(rows[i]), h = rows[i]->height();
            const bool seen = (before[i] + h > 0 && before[i] < band) || (after + h > 0 && after < band);
            const int played = rows[i]->slides() - slidesBefore[i];
            slid += played;
            if (!seen) {
                ++offBoth;
                if (played) ++offBothSlid;
            }
        }
    }
    spinUntil([&] { return std::none_of(rows.begin(), rows.end(), [](auto* b) { return b->sliding(); }); },
              std::chrono::seconds(5));
    rec.close();
    between.close();
    printGaps("flip: 300 rows x 20", rec.gaps());
    printGaps("flip: between re-sorts", between.gaps());
    std::printf(
        "%-22s %ld slides played; %ld row places off screen at both ends, %ld of them slid; "
        "%ld row geometry changes outside a re-sort's layout\n",
        "flip: rows", slid, offBoth, offBothSlid, strayLayouts);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    std::printf(
        "%-22s the 300 model moves: median %.1f ms, worst %.1f ms; their layout: median %.1f ms, worst "
        "%.1f ms; begun %.1f-%.1f ms after the frame before\n",
        "flip: re-sort", median(movesMs), worst(movesMs), median(layoutMs), worst(layoutMs),
        *std::min_element(landedMs.begin(), landedMs.end()), worst(landedMs));
}

// The connect orb at 176 px beside a few still items, one of them an orb icon that counts its
// paints like the orb's painter does.
const QByteArray kOrb = R"(
import QtQuick
import Harlix.Vpn.Blocks
Rectangle {
    color: "#101018"
    property alias orb: orb
    PowerOrb { id: orb; objectName: "orb"; x: 462; y: 200; size: 176 }
    PowerOrbIcon { objectName: "neighbour"; x: 40; y: 40; width: 40; height: 40 }
    Text { x: 40; y: 600; text: "Connected"; color: "white"; font.pixelSize: 14 }
})";

struct OrbScene {
    Scene scene{kOrb};
    QQuickItem* orb = nullptr;
    harlix::PowerOrbPainter* painter = nullptr;
    harlix::PowerOrbIcon* icon = nullptr;
    harlix::PowerOrbIcon* neighbour = nullptr;

    explicit OrbScene(harlix::VpnState state) {
        if (!scene.root()) return;
        orb = findItem(scene.root(), QStringLiteral("orb"));
        painter =
            qobject_cast<harlix::PowerOrbPainter*>(findItem(scene.root(), QStringLiteral("orbPainter")));
        icon = qobject_cast<harlix::PowerOrbIcon*>(findItem(scene.root(), QStringLiteral("orbIcon")));
        neighbour = qobject_cast<harlix::PowerOrbIcon*>(findItem(scene.root(), QStringLiteral("neighbour")));
        if (orb) orb->setProperty("status", static_cast<int>(state));
        scene.showAndSettle();
    }
    bool ok() const { return orb && painter && icon && neighbour; }
};

// A connecting orb turns on the frame clock with its progress ring: 10 s of frame gaps.
void benchOrbBusy() {
    harlix::Motion::setAppMedia(harlix::MotionMedia{false});
    harlix::AppActivity::windowShown();
    OrbScene s(harlix::VpnState::connecting);
    if (!s.ok()) return;
    spinFor(std::chrono::milliseconds(700));  // the state change's bounce
    Recorder rec(s.scene.view);
    const int paints = s.painter->paints();
    rec.open(false);
    spinFor(std::chrono::seconds(10));
    rec.close();
    printGaps("orb busy, 176 px", rec.gaps());
    std::printf("%-22s %.1f orb paints a second\n", "", (s.painter->paints() - paints) / 10.0);
}

// A connected orb steps its arc by the 33 ms timer: about 30 paints a second, and nothing else
// is painted again.
void benchOrbIdle() {
    harlix::Motion::setAppMedia(harlix::MotionMedia{false});
    harlix::AppActivity::windowShown();
    OrbScene s(harlix::VpnState::connected);
    if (!s.ok()) return;
    spinFor(std::chrono::milliseconds(700));
    const int paints = s.painter->paints(), icon = s.icon->paints(), neighbour = s.neighbour->paints();
    Recorder rec(s.scene.view);
    rec.open(false);
    spinFor(std::chrono::seconds(10));
    rec.close();
    std::printf("%-22s %.1f orb paints a second, %.1f frames a second; icon %d, neighbour %d repaints\n",
                "orb idle, connected", (s.painter->paints() - paints) / 10.0, rec.swaps() / 10.0,
                s.icon->paints() - icon, s.neighbour->paints() - neighbour);
}

// Unfocused, then hidden: the orb paints nothing and the window draws nothing in 5 s each.
void benchOrbQuiet() {
    harlix::Motion::setAppMedia(harlix::MotionMedia{false});
    harlix::AppActivity::windowShown();
    OrbScene s(harlix::VpnState::connected);
    if (!s.ok()) return;
    spinFor(std::chrono::milliseconds(700));
    Recorder rec(s.scene.view);
    harlix::AppActivity::windowBlurred();
    spinFor(std::chrono::milliseconds(200));  // the frame in flight
    int paints = s.painter->paints(), swaps = rec.swaps();
    spinFor(std::chrono::seconds(5));
    std::printf("%-22s %d orb paints, %d frames in 5 s\n", "orb unfocused", s.painter->paints() - paints,
                rec.swaps() - swaps);
    harlix::AppActivity::windowShown();
    s.orb->setProperty("status", static_cast<int>(harlix::VpnState::connecting));
    spinFor(std::chrono::milliseconds(700));
    harlix::AppActivity::windowHidden();
    s.scene.view.hide();
    spinFor(std::chrono::milliseconds(200));
    paints = s.painter->paints();
    swaps = rec.swaps();
    spinFor(std::chrono::seconds(5));
    std::printf("%-22s %d orb paints, %d frames in 5 s\n", "orb busy, hidden", s.painter->paints() - paints,
                rec.swaps() - swaps);
    harlix::AppActivity::windowShown();
}

struct Bench {
    const char* name;
    std::function<void()> run;
};

}  // namespace

int main(int argc, char** argv) {
    std::string display;
    std::vector<std::string> only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--display") == 0) display = argv[i + 1];
        if (std::strcmp(argv[i], "--scene") == 0) only.emplace_back(argv[i + 1]);
    }
    OwnXvfb xvfb;
    if (display.empty()) {
        if (!xvfb.start(1920, 1080)) {
            std::fprintf(stderr, "frame_bench: Xvfb did not start\n");
            return 1;
        }
        display = xvfb.display();
    }
    qputenv("DISPLAY", QByteArray::fromStdString(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_QUICK_BACKEND", "software");
    harlix::askFramesWithShortHold();  // as the app asks
    int code = 0;
    {
        QGuiApplication app(argc, argv);
        std::printf("frame gaps on Xvfb %s, %s renderer, 1100 x 700\n", display.c_str(), "software");
        const Bench benches[] = {
            {"bare", benchBare},
            {"theme", benchThemeFade},
            {"gate", benchGateFade},
            {"hidden", [] { benchHidden(false); }},
            {"minimised", [] { benchHidden(true); }},
            {"orb-busy", benchOrbBusy},
            {"orb-idle", benchOrbIdle},
            {"orb-quiet", benchOrbQuiet},
            {"flip", benchFlipRows},
        };
        auto wanted = [&](const char* name) {
            return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
        };
        for (const Bench& b : benches) {
            if (!wanted(b.name)) continue;
            b.run();
            std::fflush(stdout);
        }
        for (const FrameScene& s : frameScenes()) {
            if (!wanted(s.name)) continue;
            s.run();
            std::fflush(stdout);
        }
    }
    return code;
}
