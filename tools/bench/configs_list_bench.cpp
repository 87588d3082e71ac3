// The connect list at 10,000 rows (four subscription groups of 2,000 and 2,000 imported rows) over
// the real data file in a temporary folder. Sections (default: list results rank):
//   list     how long softRefresh, the cache write and their parts hold the event loop, and
//            sortedForList of 10,000 rows (median of 20).
//   results  a full refresh with scripted measuring: 10,000 results back to back, the controller's
//            work per result, and how long the refresh's rebuild holds the loop.
//   rank     rankByLatency + preferGreen of 10,000 entries with 500 marked, and rankForAuto over
//            10,000 candidates with nothing measured: the list unchanged between calls, one link
//            edited before each call, 500 marked stalled (median of 20 each).
//   ping     the full ping of the list with the direct probes in a network namespace of the
//            benchmark's own (run as root): 9,000 addresses routed into a TUN device nobody
//            reads, 1,000 live listeners, Tcping's time-out at 100 ms. About two minutes.
// Each figure is printed beside its goal.
#include "core/app_storage.h"
#include "core/async_result.h"
#include "core/http/http_client.h"
#include "features/configs/configs_cache.h"
#include "features/configs/configs_controller.h"
#include "features/configs/configs_ranking.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/sub_client.h"
#include "features/configs/subscriptions_controller.h"
#include "features/settings/settings_controller.h"
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/measure/real_ping.h"
#include "vpn_core/measure/tcping.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/connection_keys.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace harlix;
using namespace std::chrono_literals;

namespace {

// The counts are tied to other code: pingSection opens kRows / 10 listeners and pingLinks picks
// one by row number / 10, so kRows has to stay a multiple of ten.
constexpr int kGroups = 4;
constexpr int kPerGroup = 2000;
constexpr int kImported = 2000;
constexpr int kRows = kGroups * kPerGroup + kImported;

// Reads nanoseconds and divides, so that parts far below a millisecond still show; 250,000 ns
// gives 0.25.
double msSince(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

// Takes its own copy, so the sort leaves the caller's samples in the order they were taken. With
// an even count it returns the upper of the two middle values: of 20 samples, the eleventh
// smallest. No samples give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

// The longest stretch the event loop spent without coming back to its timers: a 0 ms timer
// notes the gap between its runs.
class HoldMeter {
public:
    HoldMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            const qint64 now = clock_.nsecsElapsed();
            // last_ starts at 0, the moment of start(), so the first gap counts the time from
            // start() to the first run of the timer.
            worst_ = std::max(worst_, static_cast<double>(now - last_) / 1e6);
            last_ = now;
            ++fires_;
        });
    }
    void start() {
        worst_ = 0;
        last_ = 0;
        fires_ = 0;
        clock_.start();
        // An interval of 0 makes the timer due on each turn of the loop, so the gap between two
        // runs is the time all other work of that turn took.
        timer_.start(0);
    }
    // Until now, counting the stretch since the last run too.
    double stop() {
        // The work may end before the loop turns again, and that stretch would otherwise be lost.
        // With runs at 2 and 5 ms and stop() at 45 ms, the gaps are 2 and 3 ms and the open
        // stretch is 40 ms, which is returned.
        timer_.stop();
        return std::max(worst_, static_cast<double>(clock_.nsecsElapsed() - last_) / 1e6);
    }
    // Tells how far a hold can be read: with 0 runs the loop did not come back to the timer at
    // all, and stop() gives the whole time since start().
    int fires() const { return fires_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    double worst_ = 0;
    int fires_ = 0;
};

// A link of the shape panels hand out, distinct per index.
QString serverLink(int group, int i) {
    return QStringLiteral(
               "vless://3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f@10.%1.%2.%3:443?security=tls&type=ws&path=%2Fws&"
               "host=cdn.example.net&sni=cdn.example.net&fp=chrome#Server%20%4-%5")
        .arg(group + 1)
        .arg(i / 250)
        .arg(i % 250 + 1)
        .arg(group + 1)
        .arg(i);
}

Json textArray(const QStringList& list) {
    // Starting from array() keeps an empty list an empty array; a default Json would be written as
    // null.
    Json out = Json::array();
    for (const QString& s : list) out.push_back(toStd(s));
    return out;
}

// The links of one run, by position: storedTexts reads kPerGroup links from each group and
// kImported imported ones without checking sizes, so whoever fills a Fixture has to fill it
// completely.
struct Fixture {
    QStringList groupLinks[kGroups];
    QStringList importedLinks;
};

Fixture makeLinks() {
    Fixture f;
    // For the lists without network only.
    for (int g = 0; g < kGroups; ++g)
        for (int i = 0; i < kPerGroup; ++i) f.groupLinks[g].append(serverLink(g, i));
    // Three arg calls fill the markers %1 to %3, lowest first. The %20 in the name counts as
    // marker 20, so it is left alone and stays an escaped space. These addresses lie in 10.9.x.x,
    // apart from the groups' 10.1 to 10.4.
    for (int i = 0; i < kImported; ++i)
        f.importedLinks.append(QStringLiteral("trojan://secret@10.9.%1.%2:443?sni=h.example#Hand%20%3")
                                   .arg(i / 250)
                                   .arg(i % 250 + 1)
                                   .arg(i));
    return f;
}

// Plain TCP links: every tenth to a live listener on 127.0.0.2, the others to an address routed
// into the TUN device nobody reads.
Fixture pingLinks(const std::vector<int>& livePorts) {
    Fixture f;
    const auto linkOf = [&livePorts](int k) {
        if (k % 10 == 0)
            return QStringLiteral("trojan://pw@127.0.0.2:%1?security=none#live%20%2")
                .arg(livePorts[size_t(k / 10)])
                .arg(k);
        return QStringLiteral("trojan://pw@10.99.%1.%2:443?security=none#dropped%20%3")
            .arg(k / 250)
            .arg(k % 250 + 1)
            .arg(k);
    };
    for (int g = 0; g < kGroups; ++g)
        for (int i = 0; i < kPerGroup; ++i) f.groupLinks[g].append(linkOf(g * kPerGroup + i));
    // The imported rows go on counting from 8,000, so they take listeners 800 to 999 and no port
    // is used by two rows.
    for (int i = 0; i < kImported; ++i) f.importedLinks.append(linkOf(kGroups * kPerGroup + i));
    return f;
}

// The three stored documents: subscriptions, imported configurations and a cache with a latency
// on most rows.
std::vector<std::pair<QString, QString>> storedTexts(const Fixture& f) {
    Json items = Json::array();
    // The ids s0 to s3 come back in the cache below as sub_s0 to sub_s3. Change both together, and
    // the key in listSection's lookup with them.
    for (int g = 0; g < kGroups; ++g)
        items.push_back(Json{{"id", "s" + std::to_string(g)},
                             {"name", "Panel " + std::to_string(g)},
                             {"url", "https://p.example/s" + std::to_string(g)},
                             {"configUris", textArray(f.groupLinks[g])}});
    Json imported = Json::array();
    for (int i = 0; i < kImported; ++i)
        imported.push_back(Json{{"id", "i" + std::to_string(i)},
                                {"uri", toStd(f.importedLinks[i])},
                                {"remark", "Hand " + std::to_string(i)}});
    // Every seventh row has no latency, the others 40 to 539 ms by index: row 7 gets null, row 8
    // gets 48, row 501 gets 41. Row 1 has 41 as well, so the sorts also meet equal latencies.
    const auto rowOf = [](const QString& link, int i) {
        return Json{{"remark", toStd(ConfigEntry::remarkFromUri(link))},
                    {"uri", toStd(link)},
                    {"ping", i % 7 == 0 ? Json(nullptr) : Json(40 + i % 500)}};
    };
    Json groups = Json::array();
    for (int g = 0; g < kGroups; ++g) {
        Json rows = Json::array();
        for (int i = 0; i < kPerGroup; ++i) rows.push_back(rowOf(f.groupLinks[g][i], i));
        groups.push_back(Json{{"id", "sub_s" + std::to_string(g)},
                              {"name", "Panel " + std::to_string(g)},
                              {"subtitle", nullptr},
                              {"usedFraction", nullptr},
                              {"remainingLabel", nullptr},
                              {"kind", "customSub"},
                              {"endedReason", nullptr},
                              {"announce", nullptr},
                              {"endsSoon", false},
                              {"configs", std::move(rows)}});
    }
    Json cachedImported = Json::array();
    for (int i = 0; i < kImported; ++i) cachedImported.push_back(rowOf(f.importedLinks[i], i));
    const QString settings =
        QStringLiteral(R"({"autoUpdateSubs":false,"autoPing":true,"autoRemoveEndedSubs":false})");
    return {
        {QString::fromLatin1(SubscriptionsController::kStorageKey), toQ(Json{{"items", items}}.dump())},
        {QString::fromLatin1(ImportedConfigsController::kStorageKey), toQ(Json{{"items", imported}}.dump())},
        {QString::fromLatin1(kConnectConfigsKey),
         toQ(Json{{"groups", groups}, {"imported", cachedImported}}.dump())},
        {QString::fromLatin1(SettingsController::kStorageKey), settings}};
}

// The controller over the data file with its real stores and settings, started and settled.
struct Running {
    // Members are destroyed from the last to the first, so the controller goes before the stores
    // and settings it was given, and the storage goes last.
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<SubscriptionsController> subs;
    std::shared_ptr<ImportedConfigsController> imported;
    std::shared_ptr<SettingsController> settings;
    std::shared_ptr<ConfigsController> controller;
    int publishes = 0;

    // Disposes of the controller while its stores still exist. The check covers a Running whose
    // set-up ended before the controller was made.
    ~Running() {
        if (controller) controller->dispose();
    }
};

// The controller's monotonic clock; while stepping, every reading is an hour past the one before,
// so that every wait for a running sweep is over at once.
bool clockStepping = false;
// The added hours stay after stepping is switched off, so the clock does not run backwards. Three
// readings while stepping leave each later one three hours ahead.
std::chrono::milliseconds clockOffset{0};
std::chrono::milliseconds monotonicNow() {
    // The hour is added before the reading is taken, so even the first reading while stepping is
    // past any deadline less than an hour away.
    if (clockStepping) clockOffset += 1h;
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch()) +
           clockOffset;
}

// Needs the stored documents in place, so useData comes first. The functions in `measuring` may
// point into the caller's objects, which then have to outlive the returned Running.
std::unique_ptr<Running> startList(ConfigsMeasuring measuring) {
    auto r = std::make_unique<Running>();
    r->storage = std::make_shared<AppStorage>();
    auto client = std::make_shared<SubClient>(std::make_shared<HttpClient>(),
                                              [] { return std::optional<QString>("1"); });
    r->subs = SubscriptionsController::create(
        r->storage, client, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    r->imported = ImportedConfigsController::create(r->storage);
    // The lambda holds a shared pointer of its own, so the settings use the same storage as the
    // other stores and keep it alive.
    auto store = r->storage;
    r->settings = SettingsController::create([store] { return store; });
    ConfigsControllerParts parts;
    parts.storage = r->storage;
    parts.subscriptions = r->subs;
    parts.imported = r->imported;
    parts.settings = r->settings;
    parts.strings = [] { return Strings(QLocale(QLocale::English)); };
    parts.fetchStates = [] { return QHash<QString, QString>{}; };
    parts.connection = [] { return ConnectionView{}; };
    parts.measuring = std::move(measuring);
    // Hands the controller the clock of this program, which is what lets rankSection end its waits
    // at once.
    parts.clock.monotonic = &monotonicNow;
    r->controller = ConfigsController::create(std::move(parts));
    // The handler keeps the plain address: it stays valid when the unique_ptr is moved out to the
    // caller, and the connection ends with the controller, which the Running owns.
    Running* raw = r.get();
    QObject::connect(r->controller.get(), &NotifierBase::changed, r->controller.get(),
                     [raw] { ++raw->publishes; });
    // Turns the event loop until the controller's start is over, so that the sections do not time
    // start-up work. The change counter is already connected and includes what the start
    // publishes.
    QCoro::waitFor(r->controller->started());
    return r;
}

QCoro::Task<RealPing::Delays> nothingMeasured(qsizetype n) {
    // The pause lets the answer arrive on a later turn of the loop instead of inside the call. The
    // result still has one slot per link, each left at its default, so it can be indexed like a
    // real one.
    auto pause = QCoro::sleepFor(1ms);
    co_await std::move(pause);
    co_return RealPing::Delays(size_t(n));
}

// The measuring the controller is handed: answers at once with nothing measured until a section
// arms it with its own.
struct Measuring {
    // Looked up on each call and not copied into parts(), so a section can fill it in after
    // startList; a batch asked for during the start still gets the empty answer.
    ConfigsMeasuring armed;

    // The functions returned here hold `this`. The Measuring must stay where it is and outlive the
    // controller, which is why the sections declare it before the Running.
    ConfigsMeasuring parts() {
        ConfigsMeasuring m;
        m.pingBatch = [this](QStringList links, PingCancelToken token, RealPing::OnResult onResult,
                             RealPing::OnStall onStall,
                             std::function<void()> onPinged) -> QCoro::Task<RealPing::Delays> {
            // Passes the armed batch's task straight on. The branch below it uses the number of
            // links and nothing else: it calls neither onResult nor onPinged.
            if (armed.pingBatch)
                return armed.pingBatch(std::move(links), std::move(token), std::move(onResult),
                                       std::move(onStall), std::move(onPinged));
            return nothingMeasured(links.size());
        };
        m.pingOne = [this](QString link) -> QCoro::Task<PingResult> {
            if (armed.pingOne) return armed.pingOne(std::move(link));
            // A lambda that is itself a coroutine and is gone after this statement. It has to stay
            // without captures, because a coroutine reads them from the lambda object and not from
            // its own frame.
            return []() -> QCoro::Task<PingResult> {
                co_return PingResult::failed(QStringLiteral("not armed"));
            }();
        };
        return m;
    }
};

int rowCount(const ConfigsState& s) {
    int n = static_cast<int>(s.importedConfigs.size());
    for (const ConfigGroup& g : s.groups) n += static_cast<int>(g.configs.size());
    return n;
}

// Runs `task` n times with the hold meter on; prints the median wall time and the worst hold.
void holdOf(const char* name, int n, const std::function<QCoro::Task<void>()>& task, double goalMs) {
    HoldMeter meter;
    std::vector<double> walls;
    double worstHold = 0;
    int fires = 0;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer clock;
        // Each run starts the meter anew, so a hold cannot stretch over two runs. The loop turns
        // inside waitFor, which is where the meter's timer gets its chance to fire.
        meter.start();
        clock.start();
        QCoro::waitFor(task());
        walls.push_back(msSince(clock));
        // The verdict rests on the worst run and not on the median: nine runs holding 20 ms and
        // one holding 60 ms miss a goal of 50 ms.
        worstHold = std::max(worstHold, meter.stop());
        fires += meter.fires();
    }
    std::printf(
        "%-28s wall median %7.1f ms; longest hold of the event loop %6.1f ms (goal <= %.0f ms): %s "
        "(%d turns of the loop seen)\n",
        name, median(walls), worstHold, goalMs, verdict(worstHold <= goalMs), fires);
}

// Runs `fn` (synchronous work on the loop) n times and prints its median.
double timed(const char* name, int n, const std::function<void()>& fn) {
    // Besides printing, the function returns the median in milliseconds; resultsSection scales it
    // to a time per link or per call.
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer clock;
        clock.start();
        fn();
        ms.push_back(msSince(clock));
    }
    const double m = median(ms);
    std::printf("  part: %-40s median %7.2f ms\n", name, m);
    return m;
}

// Times the two whole operations on the live controller first, then the pieces of a rebuild, most
// of them on a snapshot. sortedForList comes last, on rows of its own.
void listSection() {
    Measuring measuring;
    auto r = startList(measuring.parts());
    ConfigsController& c = *r->controller;
    std::printf("list: %d rows in %zu groups and %zu imported rows\n", rowCount(*c.state()),
                c.state()->groups.size(), c.state()->importedConfigs.size());

    holdOf(
        "softRefresh", 10, [&c] { return c.softRefresh(); }, 50);
    holdOf(
        "_persistCache", 10, [&c]() -> QCoro::Task<void> { co_await c._persistCache(); }, 50);

    // Where the time of a rebuild goes, piece by piece, on the event loop.
    timed("_gather (no download)", 10, [&c] { (void)QCoro::waitFor(c._gather(std::nullopt, false)); });
    // A snapshot, so the pieces timed below get the same input in each of their runs, whatever the
    // controller publishes.
    const ConfigsState s = c.current();
    std::vector<PingedConfig> all;
    for (const ConfigGroup& g : s.groups) all.insert(all.end(), g.configs.begin(), g.configs.end());
    all.insert(all.end(), s.importedConfigs.begin(), s.importedConfigs.end());
    timed("_latencyIndex of all rows", 10, [&all] { (void)_latencyIndex(all); });
    timed("_seedLookup and a lookup of every row", 10, [&c, &all] {
        // Building the index and the lookup is part of the timing. Each row is asked for under the
        // same group key, whichever group it came from, so the figure is one build and one lookup
        // per row.
        const LatencyLookup lookup = c._seedLookup(_latencyIndex(all));
        for (const PingedConfig& row : all) (void)lookup(QStringLiteral("sub_s0"), row.entry.uri);
    });
    timed("_sortGroups", 10, [&c, &s] { (void)c._sortGroups(s.groups); });
    timed("configsCacheDocument", 10, [&s] { (void)configsCacheDocument(s); });
    const Json doc = configsCacheDocument(s);
    timed("dumpJson of the cache", 10, [&doc] { (void)dumpJson(doc); });
    // The copy is destroyed inside the lambda, so the figure covers freeing it as well as making
    // it.
    timed("copy of the state", 10, [&s] { ConfigsState copy = s; });

    // sortedForList: a fresh copy per run, the copy not timed.
    std::vector<PingedConfig> rows = all;
    // Turns some rows into links of another kind, each with its own number in the name, so the
    // sort meets a mixed list. Of 10,000 rows these are 0, 97, 194 and so on to 9,991: 104 rows.
    for (size_t i = 0; i < rows.size(); i += 97)
        rows[i].entry.uri = QStringLiteral("dns://1.1.1.1#d%1").arg(i);
    std::vector<double> ms;
    for (int i = 0; i < 20; ++i) {
        std::vector<PingedConfig> copy = rows;
        QElapsedTimer clock;
        clock.start();
        const std::vector<PingedConfig> sorted = sortedForList(std::move(copy));
        ms.push_back(msSince(clock));
    }
    const double m = median(ms);
    std::printf("sortedForList of %zu rows: median of 20 %.2f ms (goal <= 5 ms): %s\n", rows.size(), m,
                verdict(m <= 5));
}

// What the scripted measuring saw of the controller.
struct ResultFigures {
    double rebuildHold = 0;  // from the call of refresh to the measuring
    double resultsMs = 0;    // in the controller's result callback, all results
    int results = 0;
    // Borrowed from resultsSection, which has to set it before the refresh, as backToBack uses it
    // without a check.
    HoldMeter* meter = nullptr;
};

// Every link answers at once, one result after the other, without the loop turning in between.
QCoro::Task<RealPing::Delays> backToBack(QStringList links, RealPing::OnResult onResult,
                                         std::function<void()> onPinged, ResultFigures* figures) {
    // Ends the measurement that resultsSection started just before calling refresh, so it covers
    // the controller's work up to this call and none of the results.
    figures->rebuildHold = figures->meter->stop();
    RealPing::Delays delays(size_t(links.size()));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < int(links.size()); ++i) {
        // Latencies from 20 to 319 ms that repeat every 300 links: link 305 gets 25, the same as
        // link 5.
        delays[size_t(i)] = 20 + i % 300;
        onResult(i, delays[size_t(i)]);
    }
    figures->resultsMs = msSince(clock);
    figures->results = int(links.size());
    // Called after the results' time has been taken. The meter is stopped too, so this callback
    // and the results count in neither of the two holds.
    if (onPinged) onPinged();
    // Starts the meter for the second half of the refresh. resultsSection stops it once the
    // refresh has returned, which gives the hold of the work after the results.
    figures->meter->start();
    co_return delays;
}

void resultsSection() {
    Measuring measuring;
    auto r = startList(measuring.parts());
    ConfigsController& c = *r->controller;
    std::printf("results: %d rows\n", rowCount(*c.state()));
    HoldMeter meter;
    ResultFigures figures;
    figures.meter = &meter;
    // Armed only now, so the start of the controller ran with the empty answer and left `figures`
    // untouched.
    measuring.armed.pingBatch = [&figures](QStringList links, PingCancelToken, RealPing::OnResult onResult,
                                           RealPing::OnStall, std::function<void()> onPinged) {
        return backToBack(std::move(links), std::move(onResult), std::move(onPinged), &figures);
    };
    std::vector<double> perResult, rebuild, tail, walls;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        // One meter serves two measurements per run: backToBack stops and restarts it in the
        // middle, and the stop below therefore sees just the part after the results.
        meter.start();
        QCoro::waitFor(c.refresh(false, false));
        tail.push_back(meter.stop());
        walls.push_back(msSince(clock));
        rebuild.push_back(figures.rebuildHold);
        // Milliseconds for all results become microseconds for one: 300 ms over 10,000 results is
        // 300 * 1,000 / 10,000 = 30 us. A refresh that brought no results counts as 0 instead of
        // dividing by zero.
        perResult.push_back(figures.results ? figures.resultsMs * 1000.0 / figures.results : 0);
    }
    const double us = median(perResult);
    std::printf(
        "results back to back: %d per refresh, controller work per result: median of 5 refreshes %.1f us "
        "(worst %.1f us; goal < 50 us): %s\n",
        figures.results, us, *std::max_element(perResult.begin(), perResult.end()), verdict(us < 50));
    const double worstRebuild = *std::max_element(rebuild.begin(), rebuild.end());
    const double worstTail = *std::max_element(tail.begin(), tail.end());
    std::printf("refresh's rebuild before the measuring: longest hold %.1f ms (goal <= 50 ms): %s\n",
                worstRebuild, verdict(worstRebuild <= 50));
    std::printf(
        "refresh's end after the results (sort, publish, cache): longest hold %.1f ms (goal <= 50 ms): %s\n",
        worstTail, verdict(worstTail <= 50));
    std::printf("refresh wall median %.1f ms; %d rows after it\n", median(walls), rowCount(*c.state()));

    // Where a rebuild's and a result's time goes: the pieces they are made of. _markPing here runs
    // outside a coalesced update, so each call publishes.
    const ConfigsState now = c.current();
    const ConfigGroup& group = now.groups.at(0);
    QStringList links;
    for (const ConfigGroup& g : now.groups)
        for (const PingedConfig& row : g.configs) links.append(row.entry.uri);
    for (const PingedConfig& row : now.importedConfigs) links.append(row.entry.uri);
    const int n = int(links.size());
    // Turns the milliseconds of a pass over all links into microseconds per link: with 10,000
    // links the factor is 0.1, so a pass of 25 ms is 2.5 us per link.
    const double perLink = 1000.0 / n;
    std::printf("  per link over %d links:\n", n);
    // timed runs while printf's arguments are worked out, so its own "part" line comes out before
    // the line that shows the same figure per link.
    std::printf("    connKey                               %7.2f us\n",
                timed("connKey of every link", 3, [&links] {
                    for (const QString& l : links) (void)connKey(l);
                }) * perLink);
    std::printf("    ConfigParser::isInfoUri               %7.2f us\n",
                timed("isInfoUri of every link", 3, [&links] {
                    for (const QString& l : links) (void)ConfigParser::isInfoUri(l);
                }) * perLink);
    // The median of three passes is the middle one, so a single slower first pass, before anything
    // is remembered, does not decide the figure.
    std::printf("    _connKeyOf (remembered)               %7.2f us\n",
                timed("_connKeyOf of every link", 3, [&links] {
                    for (const QString& l : links) (void)_connKeyOf(l);
                }) * perLink);
    std::printf("    _isInfoLink (remembered)              %7.2f us\n",
                timed("_isInfoLink of every link", 3, [&links] {
                    for (const QString& l : links) (void)_isInfoLink(l);
                }) * perLink);
    // A row from the middle stands for the average distance of a search along the list.
    const QString middle = group.configs[group.configs.size() / 2].entry.uri;
    const double rows = double(group.configs.size());
    // No factor is needed here: the milliseconds of 1,000 calls are the microseconds of one.
    std::printf("    _indexOfConfig, link in the middle of %zu rows: %7.2f us\n", group.configs.size(),
                timed("_indexOfConfig x1000", 3, [&group, &middle] {
                    for (int i = 0; i < 1000; ++i)
                        (void)ConfigsController::_indexOfConfig(group.configs, middle);
                }));
    (void)rows;
    // 200 calls in t ms are t * 1,000 / 200 = 5 t microseconds each, hence the factor 5. The
    // latency goes up by one with each call, so no call repeats the value just set.
    std::printf("    _markPing of a group row, publishing at once   %7.2f us\n",
                timed("_markPing x200", 3, [&c, &group, &middle] {
                    for (int i = 0; i < 200; ++i) c._markPing(group.id, middle, 20 + i, false);
                }) * 5.0);
    const QString importedLink = now.importedConfigs.at(now.importedConfigs.size() / 2).entry.uri;
    std::printf("    _markPing of an imported row, publishing at once %7.2f us\n",
                timed("_markPing imported x200", 3, [&c, &importedLink] {
                    // Imported rows belong to no stored group and are addressed by the fixed id
                    // "imported".
                    for (int i = 0; i < 200; ++i)
                        c._markPing(QStringLiteral("imported"), importedLink, 20 + i, false);
                }) * 5.0);
}

// The gate comes in by value, so the coroutine's frame owns a share of it while it waits. A lambda
// with a capture would not keep it alive like this.
QCoro::Task<void> holdUntil(std::shared_ptr<AsyncResult<bool>> gate) { co_await *gate; }

void rankSection() {
    Measuring measuring;
    auto r = startList(measuring.parts());
    ConfigsController& c = *r->controller;
    const ConfigsState s = c.current();
    std::vector<ConfigEntry> entries;
    // Keyed by link, which works because the links of the fixture differ; of two rows with the
    // same link the later latency would win.
    QHash<QString, std::optional<int>> latency;
    for (const ConfigGroup& g : s.groups)
        for (const PingedConfig& row : g.configs) {
            entries.push_back(row.entry);
            latency.insert(row.entry.uri, row.ping);
        }
    for (const PingedConfig& row : s.importedConfigs) {
        entries.push_back(row.entry);
        latency.insert(row.entry.uri, row.ping);
    }
    QSet<QString> marked;
    // Spreads the marks evenly over the list: 10,000 / 500 gives a step of 20, so entries 0, 20,
    // 40 up to 9,980. The step is above zero only from 500 entries on.
    for (size_t i = 0; i < entries.size() && marked.size() < 500; i += entries.size() / 500)
        marked.insert(entries[i].uri);
    std::vector<double> ms;
    size_t kept = 0;
    for (int i = 0; i < 20; ++i) {
        std::vector<ConfigEntry> copy = entries;
        QElapsedTimer clock;
        clock.start();
        std::vector<ConfigEntry> ranked = rankByLatency(std::move(copy), [&latency](const QString& link) {
            const auto it = latency.constFind(link);
            // A link that is not in the table and a row without a latency both come out as "no
            // latency".
            return it == latency.cend() ? std::nullopt : *it;
        });
        ranked =
            preferGreen(std::move(ranked), [&marked](const QString& link) { return marked.contains(link); });
        ms.push_back(msSince(clock));
        kept = ranked.size();
    }
    const double m = median(ms);
    std::printf(
        "rankByLatency + preferGreen of %zu entries, %lld marked: median of 20 %.2f ms (goal <= 5 ms): %s "
        "(%zu kept)\n",
        entries.size(), static_cast<long long>(marked.size()), m, verdict(m <= 5), kept);

    // rankForAuto with a sweep running and its wait over at once: nothing is measured, so the call is
    // the candidates' filter (step 2) and the ranking over the list (steps 7 to 9); the whole call is
    // timed, steps 7 to 9 being part of it.
    auto gate = std::make_shared<AsyncResult<bool>>();
    // Occupies the controller's runner with a task that waits for the gate, so each rankForAuto
    // below finds a sweep under way. The task is kept, because it has to be finished at the end of
    // the section.
    auto holding = c.runner().run([gate](PingCancelToken) { return holdUntil(gate); });
    const auto rankRuns = [&c, &entries](const char* name, const std::function<void(int)>& before) {
        std::vector<double> whole;
        size_t returned = 0;
        for (int i = 0; i < 20; ++i) {
            // The change to the list and the copy of the candidates are made before the clock
            // starts, so neither is part of the figure.
            if (before) before(i);
            std::vector<ConfigEntry> copy = entries;
            // Stepping is on for the call alone; the edits and marks made between calls see the
            // clock move at its normal pace.
            clockStepping = true;
            QElapsedTimer clock;
            clock.start();
            returned = QCoro::waitFor(c.rankForAuto(std::move(copy))).size();
            whole.push_back(msSince(clock));
            clockStepping = false;
        }
        const double w = median(whole);
        std::printf(
            "rankForAuto of %zu candidates, nothing measured, %s: whole call median of 20 %.2f ms (worst "
            "%.2f ms; %zu returned), steps 7 to 9 part of it (goal <= 5 ms): %s\n",
            entries.size(), name, w, *std::max_element(whole.begin(), whole.end()), returned,
            verdict(w <= 5));
    };
    rankRuns("the list unchanged between calls", nullptr);
    // One link edited before each call, as a store change and its rebuild would: the rows' index is
    // worked out again in the call.
    const QString first = s.groups.at(0).configs.at(0).entry.uri;
    rankRuns("one link of the list edited before each call", [&c, &first](int i) {
        std::vector<ConfigGroup> groups = c.current().groups;
        std::vector<PingedConfig> rows = groups[0].configs;
        // Even runs add the suffix and odd runs take it away again, so each call meets a list that
        // differs from the one before. Run 19 is the last and odd, which leaves the original link
        // in place for the next case.
        rows[0].entry.uri = i % 2 == 0 ? first + QStringLiteral("-edited") : first;
        groups[0] = groups[0].withConfigs(std::move(rows));
        c.setState(c.current().copyWith({.groups = std::move(groups)}));
    });
    // The marks stay on the controller, as nothing here takes them back, so this case has to come
    // after the two that run without them.
    for (const QString& link : marked) c._markStalled(link, QStringLiteral("stalled after 4 KB"));
    rankRuns("500 of them marked stalled", nullptr);
    // Lets the waiting task finish; without it the waitFor below would not return.
    gate->set(true);
    QCoro::waitFor(std::move(holding));
}

// Listening sockets nobody accepts from: the kernel completes the handshakes.
std::vector<int> listenOnLoopback(int count) {
    std::vector<int> ports;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed, so the port is 0 and bind lets the kernel choose a free one. getsockname then
        // reads back which port it was.
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.2", &sa.sin_addr);
        // Each listener gets one link of the list, so a backlog of 256 holds its finished
        // handshakes though nobody accepts them. One failure returns an empty list, which
        // pingSection sees by its size.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 256) != 0)
            return {};
        socklen_t length = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
        ports.push_back(ntohs(sa.sin_port));  // kept open for the program's life
    }
    return ports;
}

// How late a 10 ms timer fires.
class Lateness {
public:
    Lateness() {
        // Qt's default coarse timers may be off by five percent of the interval, which would blur
        // the lateness measured here.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            const qint64 now = clock_.nsecsElapsed();
            // The first firing has none before it to compare with and sets the starting point
            // only.
            if (last_ >= 0) {
                // The gap less the 10 ms it should have been: 63 ms between two firings is 53 ms
                // late. An early firing gives a negative value, which stays in the list for p99
                // but cannot become the worst.
                late_.push_back(static_cast<double>(now - last_) / 1e6 - 10.0);
                if (late_.back() >= worst_) {
                    worst_ = late_.back();
                    worstAt_ = static_cast<double>(now) / 1e6;
                }
            }
            last_ = now;
        });
    }
    void start() {
        late_.clear();
        last_ = -1;
        worst_ = 0;
        worstAt_ = 0;
        clock_.start();
        timer_.start(10);
    }
    // Unlike HoldMeter's stop(), this does not count the stretch since the last firing.
    void stop() { timer_.stop(); }
    double worst() const { return worst_; }
    // When the worst lateness ended, in ms since start.
    double worstAt() const { return worstAt_; }
    double p99() const {
        if (late_.empty()) return 0;
        std::vector<double> v = late_;
        std::sort(v.begin(), v.end());
        // The position is rounded down: of 500 values it is 0.99 * 499 = 494.01, so index 494 in
        // rising order.
        return v[static_cast<size_t>(0.99 * static_cast<double>(v.size() - 1))];
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    double worst_ = 0;
    double worstAt_ = 0;
    std::vector<double> late_;
};

// Filled by realBatch during the refresh. The clock has to be started before the refresh is
// called, as each result's time is read from it; -1 means that no result has come yet.
struct PingFigures {
    QElapsedTimer clock;
    double firstResult = -1;
    double lastResult = -1;
    int results = 0;
    int measured = 0;
};

QCoro::Task<RealPing::Delays> realBatch(QStringList links, PingCancelToken token, RealPing::OnResult onResult,
                                        RealPing::OnStall onStall, std::function<void()> onPinged,
                                        PingFigures* figures) {
    // Notes the time first and passes the result on last, so the controller's work on a result is
    // not part of that result's time. A result without a latency counts in `results` but not in
    // `measured`.
    auto counting = [onResult, figures](int i, std::optional<int> ms) {
        const double now = msSince(figures->clock);
        if (figures->firstResult < 0) figures->firstResult = now;
        figures->lastResult = now;
        ++figures->results;
        if (ms) ++figures->measured;
        onResult(i, ms);
    };
    auto batch = RealPing::pingBatch(std::move(links), std::move(token), counting, std::move(onStall),
                                     std::move(onPinged));
    co_return co_await std::move(batch);
}

// Declared ahead because this section stores its own documents: the links need the port numbers,
// which are known only once the listeners are open.
void useData(const fs::path& dir, const Fixture& links);

void pingSection(const fs::path& dir) {
    const std::vector<int> ports = listenOnLoopback(kRows / 10);
    if (ports.size() != size_t(kRows / 10)) {
        std::fprintf(stderr, "ping: cannot open %d listeners on 127.0.0.2\n", kRows / 10);
        return;
    }
    useData(dir, pingLinks(ports));
    Measuring measuring;
    auto r = startList(measuring.parts());
    ConfigsController& c = *r->controller;
    Tcping::setTimeout(100ms);  // below the settings' floor, so not through applyPingTimeout
    PingFigures figures;
    measuring.armed.pingBatch = [&figures](QStringList links, PingCancelToken token,
                                           RealPing::OnResult onResult, RealPing::OnStall onStall,
                                           std::function<void()> onPinged) {
        return realBatch(std::move(links), std::move(token), std::move(onResult), std::move(onStall),
                         std::move(onPinged), &figures);
    };
    std::vector<double> publishes;
    double refreshingOff = -1;
    bool wasRefreshing = false;
    QObject::connect(&c, &NotifierBase::changed, &c, [&] {
        const double now = msSince(figures.clock);
        publishes.push_back(now);
        // Takes the first change from refreshing to not refreshing and leaves it alone after that.
        // wasRefreshing is updated last, as the test needs the state from the publish before.
        if (wasRefreshing && !c.state()->refreshing && refreshingOff < 0) refreshingOff = now;
        wasRefreshing = c.state()->refreshing;
    });
    std::printf("ping: %d rows, %d to dropped addresses, %zu to live listeners; Tcping time-out 100 ms\n",
                rowCount(*c.state()), kRows - int(ports.size()), ports.size());
    {
        // The measuring's own start over the whole list, which finds no engine and falls back to
        // the direct probes: what of the lateness below is not the controller's.
        QStringList all;
        for (const ConfigGroup& g : c.state()->groups)
            for (const PingedConfig& row : g.configs) all.append(row.entry.uri);
        for (const PingedConfig& row : c.state()->importedConfigs) all.append(row.entry.uri);
        HoldMeter meter;
        QElapsedTimer clock;
        clock.start();
        meter.start();
        const bool engine = QCoro::waitFor(PingService::start(all));
        const double hold = meter.stop();
        std::printf(
            "measuring start over %lld links without an engine: %.1f ms, longest hold of the loop %.1f ms "
            "(engine %s)\n",
            static_cast<long long>(all.size()), msSince(clock), hold, engine ? "started" : "absent");
    }
    Lateness lateness;
    lateness.start();
    figures.clock.start();
    QCoro::waitFor(c.refresh(false, false));
    const double returned = msSince(figures.clock);
    lateness.stop();
    // For 10,000 rows this is 1,000 * 0.1 s = 100 s, kept as 100,000 ms, so the goal of 1.2 L is
    // 120 s.
    const double limit = std::ceil(kRows / 10.0) * 0.1 * 1000.0;
    // If no publish showed the end of refreshing, the time at which refresh returned is used
    // instead.
    const double toOff = refreshingOff >= 0 ? refreshingOff : returned;
    std::printf(
        "full ping: call to refreshing false %.1f s (limit L = %.0f s, ratio %.3f, goal <= 1.2 L): %s; "
        "refresh returned at %.1f s\n",
        toOff / 1000.0, limit / 1000.0, toOff / limit, verdict(toOff <= 1.2 * limit), returned / 1000.0);
    std::printf("  %d results (%d with a latency), first at %.2f s, last at %.1f s\n", figures.results,
                figures.measured, figures.firstResult / 1000.0, figures.lastResult / 1000.0);
    std::printf(
        "  event loop lateness of a 10 ms timer: worst %.1f ms (ending %.2f s after the call), p99 %.1f ms "
        "(goal <= 50 ms): %s\n",
        lateness.worst(), lateness.worstAt() / 1000.0, lateness.p99(),
        verdict(lateness.worst() <= 50 && lateness.p99() <= 50));
    int during = 0;
    // A start value larger than any real gap. With fewer than two publishes there is no gap, and 0
    // is printed in its place.
    double shortest = 1e9;
    int windowsOverOne = 0;
    std::vector<double> inResults;
    // Keeps the publishes between the first and the last result, so those of the rebuild before
    // and of the end after do not count. Without results both limits are -1 and nothing is kept.
    for (double t : publishes)
        if (t >= figures.firstResult && t <= figures.lastResult) inResults.push_back(t);
    during = int(inResults.size());
    for (size_t i = 1; i < inResults.size(); ++i) {
        shortest = std::min(shortest, inResults[i] - inResults[i - 1]);
        // Publishes at 100, 230 and 300 ms have gaps of 130 and 70 ms: one gap under 120 ms, and
        // the goal is missed.
        if (inResults[i] - inResults[i - 1] < 120.0) ++windowsOverOne;
    }
    const double span = figures.lastResult - figures.firstResult;
    std::printf(
        "  publishes while results arrived: %d over %.1f s (%.2f per 120 ms); shortest gap %.1f ms, %d "
        "gaps under 120 ms (goal: at most one publish per 120 ms): %s\n",
        during, span / 1000.0, span > 0 ? during * 120.0 / span : 0.0, during > 1 ? shortest : 0.0,
        windowsOverOne, verdict(windowsOverOne == 0));
}

// A data folder of its own per section, holding the stored documents of `links`.
void useData(const fs::path& dir, const Fixture& links) {
    fs::create_directories(dir);
    ::setenv("APPDATA", (dir / "roaming").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    // Created after the variables are set, so that it opens its data under `dir`. It is released
    // when the function ends, and startList opens a storage of its own.
    auto storage = std::make_shared<AppStorage>();
    for (const auto& [key, text] : storedTexts(links)) QCoro::waitFor(storage->write(key, text));
}

// Success is exit status 0. A shell that cannot be started gives another value and so counts as a
// failure too. The commands' output is dropped, so a caller has to report a failure itself.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

int main(int argc, char** argv) {
    // Keeps the output line by line when it goes to a pipe or file too, so finished figures show
    // while a long section is still running.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> sections(argv + 1, argv + argc);
    if (sections.empty()) sections = {"list", "results", "rank"};
    // Settled before any section runs, because the namespace holds for the whole process: with
    // "list ping" the list section runs inside it as well.
    const bool pinging = std::find(sections.begin(), sections.end(), "ping") != sections.end();
    // Before any thread exists: the whole process moves to a network namespace of its own.
    if (pinging) {
        // A new namespace starts with its loopback down and no routes, so both are set up here,
        // and the commands, being child processes, act in the same namespace. The order counts:
        // the device has to exist and be up before the route can use it. Packets for 10.99.x.x
        // then vanish unanswered, so a connect runs into its time-out instead of being refused.
        if (::unshare(CLONE_NEWNET) != 0 || !run("ip link set lo up") ||
            !run("ip tuntap add tun0 mode tun") || !run("ip addr add 10.98.0.1/30 dev tun0") ||
            !run("ip link set tun0 up") || !run("ip route add 10.99.0.0/16 dev tun0")) {
            std::fprintf(stderr, "the ping section needs root for a network namespace with a TUN device\n");
            return 2;
        }
        // The 1,000 listeners stay open beside the probes' own sockets, which would go past the
        // common soft limit of 1,024 files. A process may raise its soft limit up to the hard one.
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // A writable array and not a literal, because mkdtemp replaces the six X in place.
    char pattern[] = "/tmp/harlix-configs-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    ::setenv("HOME", dir.c_str(), 1);
    // No measuring engine: the direct probes.
    ::setenv("TOLMAR_SINGBOX", (dir / "no-engine").c_str(), 1);
    // Has to exist before the first section, as the timers and each waitFor need its event loop,
    // and comes after the environment is set.
    QCoreApplication app(argc, argv);

    // Built once for the sections without network; the ping section makes its own links.
    const Fixture links = makeLinks();
    for (const std::string& s : sections) {
        if (s == "list") {
            useData(dir / "list", links);
            listSection();
        } else if (s == "results") {
            useData(dir / "results", links);
            resultsSection();
        } else if (s == "rank") {
            useData(dir / "rank", links);
            rankSection();
        } else if (s == "ping") {
            pingSection(dir / "ping");
        } else {
            // An unknown name is reported and the remaining sections still run.
            std::fprintf(stderr, "unknown section %s (list, results, rank, ping)\n", s.c_str());
        }
    }
    // Each section's controller and storage are gone by now, so the folder can be removed. Missed
    // goals show in the printed text and not in the exit status.
    fs::remove_all(dir);
    return 0;
}
