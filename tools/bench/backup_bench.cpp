// The backup of a large installation: 10,000 imported configurations in 20 groups and 200
// subscriptions of 50 links each. Times Backup::build, a restore of that text into the stores
// that already hold all of it (nothing is new), and a restore into empty stores (everything is).
#include "core/app_storage.h"
#include "core/http/http_client.h"
#include "features/backup/backup.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/subscriptions_controller.h"
#include "features/settings/settings_controller.h"
#include "vpn_core/parse/connection_keys.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

using namespace harlix;

namespace {

constexpr int kConfigs = 10'000;
constexpr int kGroups = 20;
constexpr int kSubs = 200;
constexpr int kLinksPerSub = 50;
constexpr int kRuns = 5;

std::string link(std::mt19937& rng, int i) {
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "vless://%08x-4d53-ad4f-8cda-48b3%08x@n%d.edge-%u.example.com:443?security=tls&type=ws&"
                  "path=%%2Fws%%2F%u&sni=cdn-%d.example.com#%%F0%%9F%%87%%A9%%F0%%9F%%87%%AA%%20Node%%20%d",
                  unsigned(rng()), unsigned(rng()), i, unsigned(rng() % 1000), unsigned(rng()), i, i);
    return buf;
}

Json seedImported() {
    std::mt19937 rng(11);
    Json items = Json::array(), groups = Json::array();
    for (int g = 0; g < kGroups; ++g)
        groups.push_back(Json{{"id", "g" + std::to_string(g)},
                              {"name", "Group " + std::to_string(g)},
                              {"createdAt", "2026-05-01T10:00:00.000"}});
    for (int i = 0; i < kConfigs; ++i)
        items.push_back(Json{{"id", "c" + std::to_string(i)},
                             {"remark", "Node " + std::to_string(i)},
                             {"uri", link(rng, i)},
                             {"addedAt", "2026-05-01T10:00:00.000"},
                             {"groupId", i % 3 == 0 ? std::string() : "g" + std::to_string(i % kGroups)}});
    return Json{{"items", items}, {"groups", groups}};
}

Json seedSubscriptions() {
    std::mt19937 rng(13);
    Json items = Json::array();
    for (int s = 0; s < kSubs; ++s) {
        Json links = Json::array();
        for (int i = 0; i < kLinksPerSub; ++i) links.push_back(link(rng, 100'000 + s * kLinksPerSub + i));
        items.push_back(
            Json{{"id", "s" + std::to_string(s)},
                 {"name", "Panel " + std::to_string(s)},
                 {"url", "https://panel-" + std::to_string(s) + ".example/sub/token" + std::to_string(rng())},
                 {"updatedAt", "2026-05-01T10:00:00.000"},
                 {"configUris", links},
                 {"usedBytes", 1 << 20},
                 {"totalBytes", 1 << 30},
                 {"expireEpoch", 1900000000},
                 {"emptyFetchAt", nullptr},
                 {"announce", "Welcome"},
                 {"speedTest", nullptr},
                 {"webPageUrl", nullptr},
                 {"userNamed", false}});
    }
    return Json{{"items", items}};
}

struct Installation {
    std::shared_ptr<AppStorage> storage = std::make_shared<AppStorage>();
    BackupParts parts;
    QStringList order;

    Installation() {
        auto client = std::make_shared<SubClient>(
            std::make_shared<HttpClient>(), [] { return std::optional<QString>(QStringLiteral("1.0.0")); });
        parts.imported = ImportedConfigsController::create(storage);
        parts.subscriptions = SubscriptionsController::create(
            storage, client, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        auto store = storage;
        parts.settings = SettingsController::create([store] { return store; });
        QCoro::waitFor(parts.imported->ready());
        QCoro::waitFor(parts.subscriptions->ready());
        QCoro::waitFor(parts.settings->loaded());
        for (const Subscription& s : *parts.subscriptions->state())
            order.prepend(QStringLiteral("sub_") + s.id);
        parts.groupOrder = [this] { return order; };
        parts.softRefresh = []() -> QCoro::Task<void> { co_return; };
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void useFolder(const QTemporaryDir& dir) {
    for (const char* var : {"APPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(var, (dir.path() + u'/' + QString::fromLatin1(var)).toLocal8Bit());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir full, empty;
    useFolder(full);
    {
        AppStorage seed;
        QCoro::waitFor(
            seed.writeJson(QString::fromLatin1(ImportedConfigsController::kStorageKey), seedImported()));
        QCoro::waitFor(
            seed.writeJson(QString::fromLatin1(SubscriptionsController::kStorageKey), seedSubscriptions()));
    }
    auto holder = std::make_unique<Installation>();
    std::printf("backup of %d configurations in %d groups and %d subscriptions of %d links\n", kConfigs,
                kGroups, kSubs, kLinksPerSub);

    std::vector<double> builds;
    QString text;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        text = Backup::build(holder->parts);
        builds.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("text: %.1f MB\n", double(text.toUtf8().size()) / 1e6);
    std::printf("build: median %.1f ms of %d (goal under 300 ms)\n", median(builds), kRuns);

    {
        QElapsedTimer t;
        t.start();
        const Json parsed = Json::parse(text.trimmed().toStdString(), nullptr, false);
        std::printf("of which reading the JSON text: %.1f ms\n", double(t.nsecsElapsed()) / 1e6);
        t.restart();
        QSet<QString> keys;
        for (const CustomConfig& c : holder->parts.imported->state()->configs) keys.insert(connKey(c.uri));
        std::printf("of which the stored links' connection keys: %.1f ms\n", double(t.nsecsElapsed()) / 1e6);
    }
    std::vector<double> again;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        const BackupRestore r = QCoro::waitFor(Backup::importFromText(holder->parts, text));
        again.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!r.result || r.result->configsAdded != 0 || r.result->subscriptionsAdded != 0) {
            std::fprintf(stderr, "restore into the full stores added something or failed\n");
            return 1;
        }
    }
    std::printf("restore into stores that hold it all: median %.1f ms of %d (goal under 300 ms)\n",
                median(again), kRuns);

    holder.reset();
    useFolder(empty);
    auto fresh = std::make_unique<Installation>();
    QElapsedTimer t;
    t.start();
    const BackupRestore r = QCoro::waitFor(Backup::importFromText(fresh->parts, text));
    const double intoEmpty = double(t.nsecsElapsed()) / 1e6;
    if (!r.result || r.result->configsAdded != kConfigs || r.result->subscriptionsAdded != kSubs) {
        std::fprintf(stderr, "restore into empty stores did not add everything\n");
        return 1;
    }
    std::printf("restore into empty stores (everything added and saved): %.1f ms\n", intoEmpty);
    return 0;
}
