// The portrait connect screen's frame pacing and the section strip's glyphs: a page of 3,000 rows
// in protocol sections scrolled through the collapse and back while latencies republish, a swipe
// across 12 sub-pages (alone and while latencies republish), a connect with the header collapsed,
// a row of the imported page dragged by its grip, and the pill glyphs of 50 groups of 2,000 links
// built first and built again unchanged.
#include "frame/frame_kit.h"

#include "core/app_storage.h"
#include "core/providers/provider_container.h"
#include "core/providers/providers.h"
#include "core/state/notifier.h"
#include "design/motion.h"
#include "features/connect/idle_connect_gate.h"
#include "features/settings/settings_controller.h"
#include "features/settings/settings_providers.h"
#include "features/vpn/connect/connect_screen_state.h"
#include "features/vpn/connect/group_rows_model.h"
#include "features/vpn/connect/portrait_header.h"
#include "features/vpn/connect/section_strip_model.h"
#include "features/vpn/connect/sub_pager.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cmath>
#include <map>
#include <memory>

namespace harlix::bench {

namespace {

// One link of group g, row i, in one of four protocols.
QString link(int g, int i) {
    const QString host = QStringLiteral("10.%1.%2.%3").arg(g).arg(i / 256).arg(i % 256);
    switch (i % 4) {
        case 0:
            return QStringLiteral("vless://11111111-2222-3333-4444-555555555555@%1:443?type=tcp#R%2")
                .arg(host)
                .arg(i);
        case 1:
            return QStringLiteral("trojan://secret@%1:443#R%2").arg(host).arg(i);
        case 2:
            return QStringLiteral("hysteria2://pw@%1:8443#R%2").arg(host).arg(i);
        default:
            return QStringLiteral("tuic://11111111-2222-3333-4444-555555555555:pw@%1:443#R%2")
                .arg(host)
                .arg(i);
    }
}

ConfigGroup makeGroup(int g, int rows, int pingSeed) {
    ConfigGroup out;
    out.id = QStringLiteral("sub_%1").arg(g);
    out.name = QStringLiteral("Sub %1").arg(g);
    out.kind = GroupKind::customSub;
    out.configs.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i) {
        PingedConfig r;
        r.entry = ConfigEntry{QStringLiteral("R%1").arg(i), link(g, i)};
        r.ping = 20 + (i * 37 + pingSeed * 11) % 400;
        out.configs.push_back(std::move(r));
    }
    return out;
}

void runGlyphs() {
    std::vector<ConfigGroup> groups;
    for (int g = 0; g < 50; ++g) groups.push_back(makeGroup(g, 2000, 0));
    const Strings texts(QLocale(QLocale::English));
    SectionStripInputs in;
    for (const ConfigGroup& g : groups) in.pageIds.append(g.id);
    in.pagerTabs = int(in.pageIds.size());
    in.restored = true;

    // The screen's way: the rows models first, which ask every link once, then the strip.
    std::map<QString, std::unique_ptr<GroupRowsModel>> models;
    const auto rowsFrom = Clock::now();
    for (const ConfigGroup& g : groups) {
        auto m = std::make_unique<GroupRowsModel>();
        m->update(g, GroupRowsInputs{}, texts);
        models.emplace(g.id, std::move(m));
    }
    const double rowsMs = msSince(rowsFrom, Clock::now());
    // As the screen asks: a group's links in a run, its model looked up once per run.
    QString lastId;
    GroupRowsModel* model = nullptr;
    const InfoOf infoOf = [&](const QString& id, const QString& l) {
        if (id != lastId || lastId.isNull()) {
            lastId = id;
            model = models.at(id).get();
        }
        return model->linkFacts().of(l).info;
    };
    SectionStripModel strip;
    const auto first = Clock::now();
    strip.build(in, groups, texts, infoOf);
    const double firstMs = msSince(first, Clock::now());
    const int firstComputed = strip.computed();
    const auto again = Clock::now();
    strip.build(in, groups, texts, infoOf);
    const double againMs = msSince(again, Clock::now());
    std::printf(
        "%-22s rows models first %.1f ms; strip first %.1f ms (%d computed), unchanged %.1f ms (%d "
        "computed)\n",
        "portrait: glyphs", rowsMs, firstMs, firstComputed, againMs, strip.computed() - firstComputed);
    // Asking the parser instead of the rows' memo, for comparison.
    SectionStripModel alone;
    const auto parsed = Clock::now();
    alone.build(in, groups, texts);
    std::printf("%-22s strip first without the rows' memo %.1f ms\n", "portrait: glyphs",
                msSince(parsed, Clock::now()));
}

class Lists final : public Notifier<ConfigsState> {
public:
    Lists() : Notifier<ConfigsState>(ConfigsState{}) {}
    void set(ConfigsState s) { publish(std::move(s)); }
};

class Tunnel final : public Notifier<VpnRuntime> {
public:
    Tunnel() : Notifier<VpnRuntime>(VpnRuntime{}) {}
    void set(VpnRuntime r) { publish(std::move(r)); }
};

ConfigsState listsOf(int groups, int rows, int pingSeed) {
    ConfigsState s;
    for (int g = 0; g < groups; ++g) s.groups.push_back(makeGroup(g, rows, pingSeed));
    s.cacheLoaded = true;
    s.subsSettled = true;
    return s;
}

// The same lists with the latencies a sweep's next round brings: the links stay the texts they
// were, as the app's lists carry their stored entries from one publication to the next.
ConfigsState repinged(ConfigsState s, int pingSeed) {
    for (ConfigGroup& g : s.groups)
        for (std::size_t i = 0; i < g.configs.size(); ++i)
            g.configs[i].ping = 20 + (int(i) * 37 + pingSeed * 11) % 400;
    return s;
}

const QByteArray kFormHead = QByteArray(
    "import QtQuick\nimport Harlix.Vpn.Connect\n"
    "Item {\n"
    "  id: root\n"
    "  property ConnectScreenState screenState: null\n"
    "  Loader {\n"
    "    anchors.fill: parent\n"
    "    active: root.screenState !== null && root.screenState.header !== null\n"
    "    sourceComponent: ConnectPortraitForm { screenState: root.screenState }\n"
    "  }\n");
const QByteArray kForm = kFormHead + "}\n";
// For a script that changes the screen once and watches it settle.
const QByteArray kFormFramesDue = kFormHead + kFramesDue + "}\n";

// The screen's real state over lists held here, drawn by the portrait form at 360 x 750.
struct PortraitBench {
    QTemporaryDir home;
    ProviderContainer container;
    std::shared_ptr<Lists> lists = std::make_shared<Lists>();
    std::shared_ptr<Tunnel> tunnel = std::make_shared<Tunnel>();
    std::unique_ptr<ConnectScreenState> state;
    std::unique_ptr<Scene> scene;

    PortraitBench(int groups, int rows, const QByteArray& qml = kForm,
                  const std::function<void(ConnectScreenParts&)>& more = {}) {
        for (const char* var :
             {"APPDATA", "LOCALAPPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            qputenv(var, home.filePath(QString::fromLatin1(var)).toUtf8());
        Motion::setAppMedia(MotionMedia{false});
        auto settings = container.get(settingsProvider);
        QCoro::waitFor(settings->loaded());
        lists->set(listsOf(groups, rows, 0));
        ConnectScreenParts p;
        p.container = &container;
        p.settings = settings;
        p.configs = [l = lists] { return *l->state(); };
        p.configsChanges = lists;
        p.runtime = [t = tunnel] { return *t->state(); };
        p.runtimeChanges = tunnel;
        p.gate = std::make_shared<IdleGate>();
        p.liveMembers = [] { return std::vector<ConfigEntry>{}; };
        p.urltestNow = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        p.appShown = [] { return true; };
        p.strings = [] { return Strings(QLocale(QLocale::English)); };
        if (more) more(p);
        state = std::make_unique<ConnectScreenState>(p, false);
        state->start();
        spinUntil([&] { return !state->pending() && state->header(); }, std::chrono::seconds(30));
        scene = std::make_unique<Scene>(qml, QSize(360, 750));
        if (!scene->root()) return;
        scene->root()->setProperty("screenState", QVariant::fromValue(state.get()));
        scene->showAndSettle();
        spinFor(std::chrono::milliseconds(500));
    }
    ~PortraitBench() {
        scene.reset();
        state.reset();
        Motion::setAppMedia(std::nullopt);
        if (auto storage = container.get(appStorageProvider); storage->store())
            QCoro::waitFor(storage->store()->settled());
    }
    QQuickItem* page() const {
        return findNamed(scene->root(), QStringLiteral("pageRows:") + state->pager()->activeKey());
    }
};

// One page of 3,000 rows, or the first of 12 whose other pages follow the collapse.
void scrollThrough(int groups, int rows, const char* name) {
    PortraitBench b(groups, rows);
    QQuickItem* list = b.page();
    if (!list) return;
    const ConfigsState shown = *b.lists->state();
    const double origin = list->property("originY").toDouble();
    const double span = 1500.0 * 5;  // 5 s down at 1,500 px/s, 5 s back
    Recorder rec(b.scene->view);
    rec.open(true);
    const auto start = Clock::now();
    auto lastPing = start;
    int seed = 0;
    while (msSince(start, Clock::now()) < 10000) {
        const double t = msSince(start, Clock::now()) / 1000;
        list->setProperty("contentY", origin + (t < 5 ? 1500 * t : span - 1500 * (t - 5)));
        if (msSince(lastPing, Clock::now()) >= 120) {
            lastPing = Clock::now();
            b.lists->set(repinged(shown, ++seed));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    rec.close();
    printGaps(name, rec.gaps());
    // The scroll alone: no rebuild.
    const int rebuilds = b.state->rebuilds();
    const auto again = Clock::now();
    while (msSince(again, Clock::now()) < 3000) {
        const double t = msSince(again, Clock::now()) / 1000;
        list->setProperty("contentY", origin + 1500 * t);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    std::printf("%-22s %d republications, %d rebuilds during 3 s of scroll alone\n", name, seed,
                b.state->rebuilds() - rebuilds);
}

void runScroll() { scrollThrough(1, 3000, "portrait: scroll+pings"); }
void runScrollPages() { scrollThrough(12, 250, "portrait: 12 pages"); }

// With `pings`, the latencies republish every 120 ms through the swipe, as a sweep's rounds do:
// every page kept made takes them.
void swipeAcross(bool pings) {
    PortraitBench b(12, 200);
    const ConfigsState shown = *b.lists->state();
    auto lastPing = Clock::now();
    int seed = 0;
    QQuickItem* pager = findNamed(b.scene->root(), QStringLiteral("pager"));
    if (!pager) return;
    // The pages the pager has made by the time the finger comes, of those it shows.
    const auto made = [pager] {
        int n = 0;
        for (QQuickItem* c : pager->property("contentItem").value<QQuickItem*>()->childItems())
            if (c->objectName().startsWith(QLatin1String("pageRows:"))) ++n;
        return n;
    };
    const int before = made();
    Recorder rec(b.scene->view);
    rec.open(true);
    const auto start = Clock::now();
    const double width = pager->width();
    // 400 ms a page, across all 12 and back.
    while (msSince(start, Clock::now()) < 8800) {
        const double t = msSince(start, Clock::now()) / 400;
        const double v = t < 11 ? t : 22 - t;
        pager->setProperty("contentX", std::max(0.0, v) * width);
        if (pings && msSince(lastPing, Clock::now()) >= 120) {
            lastPing = Clock::now();
            b.lists->set(repinged(shown, ++seed));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    rec.close();
    const char* name = pings ? "portrait: swipe+pings" : "portrait: swipe x12";
    printGaps(name, rec.gaps());
    std::printf("%-22s %d of %d pages made before the swipe, %d after; %d republications\n", name, before,
                pager->property("count").toInt(), made(), seed);
}

void runSwipe() { swipeAcross(false); }
void runSwipePings() { swipeAcross(true); }

void runConnectCollapsed() {
    PortraitBench b(1, 500, kFormFramesDue);
    QQuickItem* list = b.page();
    if (!list) return;
    list->setProperty("contentY", list->property("originY").toDouble() + 600);
    spinFor(std::chrono::milliseconds(500));
    QQuickItem* row = nullptr;
    for (QQuickItem* c : list->property("contentItem").value<QQuickItem*>()->childItems()) {
        const double y = c->mapToScene(QPointF(0, 0)).y();
        if (c->objectName().startsWith(QStringLiteral("row:")) && y > 300 && y < 500) row = c;
    }
    const double before = row ? row->mapToScene(QPointF(0, 0)).y() : 0;
    double moved = 0;
    Recorder rec(b.scene->view);
    rec.open(true);
    VpnRuntime r;
    r.status = VpnState::connected;
    r.activeUri = link(0, 0);
    r.activeRemark = QStringLiteral("R0");
    b.tunnel->set(r);
    const auto start = Clock::now();
    while (msSince(start, Clock::now()) < 1500) {
        if (row) moved = std::max(moved, std::abs(row->mapToScene(QPointF(0, 0)).y() - before));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    rec.close();
    printGaps("portrait: connect", rec.gaps());
    std::printf("%-22s a row on screen moved at most %.2f px\n", "portrait: connect", row ? moved : -1.0);
}

class Imports final : public Notifier<ImportedState> {
public:
    Imports() : Notifier<ImportedState>(ImportedState{}) {}
    void set(ImportedState s) { publish(std::move(s)); }
};

// A mouse event stamped with the time it is sent: handlers measure a drag's speed by stamps.
void mouse(QQuickWindow& w, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    static const Clock::time_point zero = Clock::now();
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w.mapToGlobal(at), button, held, Qt::NoModifier);
    e.setTimestamp(1000 + ulong(msSince(zero, Clock::now())));
    QGuiApplication::sendEvent(&w, &e);
}

// The row delegates shown under `at`, by the line each draws.
void shownRows(QQuickItem* at, std::map<QQuickItem*, QString>& out) {
    for (QQuickItem* c : at->childItems()) {
        if (!c->isVisible()) continue;
        if (c->objectName().startsWith(QLatin1String("row:"))) out.emplace(c, c->objectName());
        shownRows(c, out);
    }
}

// 200 imported rows in one import group; a row is dragged by its grip four rows down and one
// back, six times, each drop stored as the app's store would and the list following it. A drop
// should keep every shown row's delegate.
void runGripDrag() {
    constexpr int kRows = 200;
    auto imports = std::make_shared<Imports>();
    std::vector<PingedConfig> rows;
    ImportedState store;
    store.groups.push_back(ImportGroup{QStringLiteral("g1"), QStringLiteral("Mine"), {}});
    for (int i = 0; i < kRows; ++i) {
        PingedConfig r;
        r.entry = ConfigEntry{QStringLiteral("R%1").arg(i), link(90, i)};
        r.ping = 20 + (i * 37) % 400;
        rows.push_back(r);
        CustomConfig c;
        c.id = QStringLiteral("c%1").arg(i);
        c.uri = r.entry.uri;
        c.groupId = QStringLiteral("g1");
        store.configs.push_back(std::move(c));
    }
    imports->set(store);
    int drops = 0;
    PortraitBench* bench = nullptr;
    // A drop moves the row in the store and in the lists, which publish again.
    const auto drop = [&](const QString&, int from, int to) {
        ++drops;
        if (from < 0 || from >= kRows || to < 0 || to >= kRows) return;
        PingedConfig moved = rows[size_t(from)];
        rows.erase(rows.begin() + from);
        rows.insert(rows.begin() + to, std::move(moved));
        CustomConfig c = store.configs[size_t(from)];
        store.configs.erase(store.configs.begin() + from);
        store.configs.insert(store.configs.begin() + to, std::move(c));
        imports->set(store);
        ConfigsState s = listsOf(0, 0, 0);
        s.importedConfigs = rows;
        if (bench) bench->lists->set(std::move(s));
    };
    PortraitBench b(0, 0, kFormFramesDue, [&](ConnectScreenParts& p) {
        p.imported = [imports] { return *imports->state(); };
        p.importedChanges = imports;
        p.reorderImported = [&drop](QString g, int from, int to) { drop(g, from, to); };
    });
    bench = &b;
    {
        ConfigsState s = listsOf(0, 0, 0);
        s.importedConfigs = rows;
        b.lists->set(std::move(s));
    }
    spinFor(std::chrono::milliseconds(800));
    if (!b.scene->root()) return;
    Recorder rec(b.scene->view);
    std::vector<double> releases;
    int kept = 0, shown = 0;
    const auto start = Clock::now();
    for (int round = 0; round < 6 && msSince(start, Clock::now()) < 10000; ++round) {
        QQuickItem* row = findNamed(b.scene->root(), QStringLiteral("row:imp_g1_") + rows[2].entry.uri);
        QQuickItem* grip = row ? findNamed(row, QStringLiteral("dragHandle")) : nullptr;
        if (!grip) {
            std::printf("%-22s no grip on screen\n", "portrait: grip drag");
            break;
        }
        const QPointF from = grip->mapToScene(QPointF(grip->width() / 2, grip->height() / 2));
        const double step = row->height();
        rec.open(true);
        mouse(b.scene->view, QEvent::MouseButtonPress, from, Qt::LeftButton);
        const auto began = Clock::now();
        // 600 ms down over four rows and back up over one, then let go.
        while (msSince(began, Clock::now()) < 600) {
            const double t = msSince(began, Clock::now()) / 600;
            const double dy = step * (t < 0.8 ? 5 * t : 4 - 5 * (t - 0.8));
            mouse(b.scene->view, QEvent::MouseMove, from + QPointF(0, dy), Qt::LeftButton);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        const int swaps = rec.swaps();
        std::map<QQuickItem*, QString> before;
        shownRows(b.scene->root(), before);
        const auto released = Clock::now();
        mouse(b.scene->view, QEvent::MouseButtonRelease, from + QPointF(0, step * 3), Qt::NoButton);
        releases.push_back(msSince(released, Clock::now()));
        spinUntil([&] { return rec.swaps() > swaps; }, std::chrono::seconds(1));
        // The list follows the drop before the next drag.
        spinFor(std::chrono::milliseconds(300));
        rec.close();
        std::map<QQuickItem*, QString> after;
        shownRows(b.scene->root(), after);
        for (const auto& [item, name] : after) {
            ++shown;
            const auto it = before.find(item);
            if (it != before.end() && it->second == name) ++kept;
        }
    }
    printGaps("portrait: grip drag", rec.gaps());
    std::printf("%-22s %d of %d rows shown after the drops kept their delegates\n", "portrait: grip drag",
                kept, shown);
    std::sort(releases.begin(), releases.end());
    std::printf("%-22s %d drops stored, a release handled in %.1f ms at most\n", "portrait: grip drag", drops,
                releases.empty() ? 0.0 : releases.back());
}

}  // namespace

const FrameSceneAdd kPortraitGlyphs{"portrait-glyphs", runGlyphs};
const FrameSceneAdd kPortraitScroll{"portrait-scroll", runScroll};
const FrameSceneAdd kPortraitScrollPages{"portrait-scroll-pages", runScrollPages};
const FrameSceneAdd kPortraitSwipe{"portrait-swipe", runSwipe};
const FrameSceneAdd kPortraitSwipePings{"portrait-swipe-pings", runSwipePings};
const FrameSceneAdd kPortraitConnect{"portrait-connect", runConnectCollapsed};
const FrameSceneAdd kPortraitGripDrag{"portrait-grip-drag", runGripDrag};

}  // namespace harlix::bench
