// The connect list at 10,000 rows (four subscription groups of 2,000 and 2,000 imported rows) over
// the real data file in a temporary folder. Sections (default: list):
//   list     how long softRefresh, the cache write and their parts hold the event loop, and
//            sortedForList of 10,000 rows (median of 20).
// Each figure is printed beside its goal.
#include "core/app_storage.h"
#include "core/http/http_client.h"
#include "features/configs/configs_cache.h"
#include "features/configs/configs_controller.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/sub_client.h"
#include "features/configs/subscriptions_controller.h"
#include "features/settings/settings_controller.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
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

constexpr int kGroups = 4;
constexpr int kPerGroup = 2000;
constexpr int kImported = 2000;
constexpr int kRows = kGroups * kPerGroup + kImported;

double msSince(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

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
        timer_.start(0);
    }
    // Until now, counting the stretch since the last run too.
    double stop() {
        timer_.stop();
        return std::max(worst_, static_cast<double>(clock_.nsecsElapsed() - last_) / 1e6);
    }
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
    Json out = Json::array();
    for (const QString& s : list) out.push_back(toStd(s));
    return out;
}

struct Fixture {
    QStringList groupLinks[kGroups];
    QStringList importedLinks;
};

Fixture makeLinks() {
    Fixture f;
    for (int g = 0; g < kGroups; ++g)
        for (int i = 0; i < kPerGroup; ++i) f.groupLinks[g].append(serverLink(g, i));
    for (int i = 0; i < kImported; ++i)
        f.importedLinks.append(QStringLiteral("trojan://secret@10.9.%1.%2:443?sni=h.example#Hand%20%3")
                                   .arg(i / 250)
                                   .arg(i % 250 + 1)
                                   .arg(i));
    return f;
}

// The three stored documents: subscriptions, imported configurations and a cache with a latency
// on most rows.
std::vector<std::pair<QString, QString>> storedTexts(const Fixture& f) {
    Json items = Json::array();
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
        QStringLiteral(R"({"autoUpdateSubs":false,"autoPing":false,"autoRemoveEndedSubs":false})");
    return {
        {QString::fromLatin1(SubscriptionsController::kStorageKey), toQ(Json{{"items", items}}.dump())},
        {QString::fromLatin1(ImportedConfigsController::kStorageKey), toQ(Json{{"items", imported}}.dump())},
        {QString::fromLatin1(kConnectConfigsKey),
         toQ(Json{{"groups", groups}, {"imported", cachedImported}}.dump())},
        {QString::fromLatin1(SettingsController::kStorageKey), settings}};
}

// The controller over the data file with its real stores and settings, started and settled.
struct Running {
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<SubscriptionsController> subs;
    std::shared_ptr<ImportedConfigsController> imported;
    std::shared_ptr<SettingsController> settings;
    std::shared_ptr<ConfigsController> controller;
    int publishes = 0;

    ~Running() {
        if (controller) controller->dispose();
    }
};

std::unique_ptr<Running> startList(ConfigsMeasuring measuring) {
    auto r = std::make_unique<Running>();
    r->storage = std::make_shared<AppStorage>();
    auto client = std::make_shared<SubClient>(std::make_shared<HttpClient>(),
                                              [] { return std::optional<QString>("1"); });
    r->subs = SubscriptionsController::create(
        r->storage, client, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    r->imported = ImportedConfigsController::create(r->storage);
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
    r->controller = ConfigsController::create(std::move(parts));
    Running* raw = r.get();
    QObject::connect(r->controller.get(), &NotifierBase::changed, r->controller.get(),
                     [raw] { ++raw->publishes; });
    QCoro::waitFor(r->controller->started());
    return r;
}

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
        meter.start();
        clock.start();
        QCoro::waitFor(task());
        walls.push_back(msSince(clock));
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

void listSection(const Fixture& links) {
    auto r = startList({});
    ConfigsController& c = *r->controller;
    std::printf("list: %d rows in %zu groups and %zu imported rows\n", rowCount(*c.state()),
                c.state()->groups.size(), c.state()->importedConfigs.size());

    holdOf(
        "softRefresh", 10, [&c] { return c.softRefresh(); }, 50);
    holdOf(
        "_persistCache", 10, [&c]() -> QCoro::Task<void> { co_await c._persistCache(); }, 50);

    // Where the time of a rebuild goes, piece by piece, on the event loop.
    timed("_gather (no download)", 10, [&c] { (void)QCoro::waitFor(c._gather(std::nullopt, false)); });
    const ConfigsState s = c.current();
    std::vector<PingedConfig> all;
    for (const ConfigGroup& g : s.groups) all.insert(all.end(), g.configs.begin(), g.configs.end());
    all.insert(all.end(), s.importedConfigs.begin(), s.importedConfigs.end());
    timed("_latencyIndex of all rows", 10, [&all] { (void)_latencyIndex(all); });
    timed("_seedLookup and a lookup of every row", 10, [&c, &all] {
        const LatencyLookup lookup = c._seedLookup(_latencyIndex(all));
        for (const PingedConfig& row : all) (void)lookup(QStringLiteral("sub_s0"), row.entry.uri);
    });
    timed("_sortGroups", 10, [&c, &s] { (void)c._sortGroups(s.groups); });
    timed("configsCacheDocument", 10, [&s] { (void)configsCacheDocument(s); });
    const Json doc = configsCacheDocument(s);
    timed("dumpJson of the cache", 10, [&doc] { (void)dumpJson(doc); });
    timed("copy of the state", 10, [&s] { ConfigsState copy = s; });

    // sortedForList: a fresh copy per run, the copy not timed.
    std::vector<PingedConfig> rows = all;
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
    (void)links;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> sections(argv + 1, argv + argc);
    if (sections.empty()) sections = {"list"};
    char pattern[] = "/tmp/harlix-configs-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    ::setenv("APPDATA", (dir / "roaming").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    ::setenv("HOME", dir.c_str(), 1);
    QCoreApplication app(argc, argv);

    const Fixture links = makeLinks();
    {
        auto storage = std::make_shared<AppStorage>();
        for (const auto& [key, text] : storedTexts(links)) QCoro::waitFor(storage->write(key, text));
    }
    for (const std::string& s : sections) {
        if (s == "list")
            listSection(links);
        else
            std::fprintf(stderr, "unknown section %s (list)\n", s.c_str());
    }
    fs::remove_all(dir);
    return 0;
}
