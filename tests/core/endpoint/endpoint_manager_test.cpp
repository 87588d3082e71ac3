// The endpoint manager's choices that need no backend: merging the pool, picking by the last good
// origin, the settings' fixed origin, and what a fixed origin turns off. Every origin is an address
// on loopback where nothing listens, so no name is looked up and every check fails at once.
#include "core/endpoint/endpoint_manager.h"

#include "core/app_storage.h"
#include "core/builtin_values.h"
#include "core/endpoint/endpoint_pins.h"
#include "core/http/http_client.h"
#include "support/nginx_server.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

using namespace harlix;
using harlix::test::await;
using harlix::test::ScopedEnv;
using harlix::test::TempDir;

namespace {

constexpr char kNoKey[] = "REPLACE_WITH_ED25519_PUBLIC_KEY_BASE64";

QStringList origins(const QList<Endpoint>& list) {
    QStringList out;
    for (const Endpoint& e : list) out << e.origin() + QStringLiteral(" p") + QString::number(e.priority());
    return out;
}

TEST(EndpointManagerMerge, SeedsThenRankedDocumentByOrigin) {
    const Endpoint front("https://front.test", 100, EndpointType::cfFront, QStringLiteral("192.0.2.10"));
    const Endpoint direct("https://api.test", 50);
    struct Case {
        const char* name;
        std::optional<EndpointDoc> document;
        QStringList expected;
        std::optional<QString> frontIp;  // the front's pinned address after the merge
    };
    const std::vector<Case> cases = {
        {"no document", std::nullopt, {"https://front.test p100", "https://api.test p50"}, "192.0.2.10"},
        {"front lowered below the direct seed",
         EndpointDoc(1, 2, {Endpoint("https://front.test", 10, EndpointType::cfFront)}),
         {"https://api.test p50", "https://front.test p10"},
         std::nullopt},
        {"new origin with 200 goes first",
         EndpointDoc(1, 2, {Endpoint("https://new.test", 200)}),
         {"https://new.test p200", "https://front.test p100", "https://api.test p50"},
         "192.0.2.10"},
        {"equal priorities keep seed then document order",
         EndpointDoc(1, 2, {Endpoint("https://b.test", 50), Endpoint("https://a.test", 50)}),
         {"https://front.test p100", "https://api.test p50", "https://b.test p50", "https://a.test p50"},
         "192.0.2.10"},
        {"document moves the front's address",
         EndpointDoc(
             1, 2,
             {Endpoint("https://front.test", 100, EndpointType::cfFront, QStringLiteral("192.0.2.99"))}),
         {"https://front.test p100", "https://api.test p50"},
         "192.0.2.99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Endpoint> merged = EndpointManager::_mergeWithSeed({front, direct}, c.document);
        EXPECT_EQ(origins(merged), c.expected);
        for (const Endpoint& e : merged) {
            if (e.origin() == front.origin()) {
                EXPECT_EQ(e.pinnedIp(), c.frontIp);
            }
        }
    }
}

TEST(EndpointManagerPick, LastGoodInThePoolElseTheFirst) {
    const QList<Endpoint> pool = {Endpoint("https://a.test", 100), Endpoint("https://b.test", 50)};
    struct Case {
        const char* name;
        QList<Endpoint> pool;
        std::optional<QString> lastGood;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {"last good in the pool", pool, "https://b.test", "https://b.test"},
        {"last good gone from the pool", pool, "https://gone.test", "https://a.test"},
        {"no last good", pool, std::nullopt, "https://a.test"},
        {"empty pool", {}, "https://a.test", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picked = EndpointManager::_pickCurrent(c.pool, c.lastGood);
        EXPECT_EQ(picked ? std::optional<QString>(picked->origin()) : std::nullopt, c.expected);
    }
}

TEST(EndpointManagerSeeds, FrontThenDefaultOriginFromTheBuiltInValues) {
    struct Case {
        const char* name;
        const char* builtin;
        QStringList seeds;  // origin, priority, kind, pinned address
        QString initialEnv;
    };
    const std::vector<Case> cases = {
        {"both",
         R"({"frontOrigin":"https://edge.example","frontIp":"192.0.2.7","defaultBackendOrigin":"https://api.example"})",
         {"https://edge.example 100 cf-front 192.0.2.7", "https://api.example 50 direct -"},
         "https://api.example"},
        {"front without an address",
         R"({"frontOrigin":"https://edge.example","defaultBackendOrigin":"https://a.example"})",
         {"https://edge.example 100 cf-front -", "https://a.example 50 direct -"},
         "https://a.example"},
        {"no front",
         R"({"defaultBackendOrigin":"https://api.example"})",
         {"https://api.example 50 direct -"},
         "https://api.example"},
        {"nothing built in", "{}", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltinValues builtin(*parseJson(QByteArray(c.builtin)));
        QStringList seeds;
        for (const Endpoint& e : EndpointManager::builtinSeeds(builtin))
            seeds << QStringLiteral("%1 %2 %3 %4")
                         .arg(e.origin())
                         .arg(e.priority())
                         .arg(endpointTypeName(e.type()), e.pinnedIp().value_or(QStringLiteral("-")));
        EXPECT_EQ(seeds, c.seeds);
        const AppEnv env = AppEnv::initial(builtin);
        EXPECT_EQ(env.backendOrigin, c.initialEnv);
        EXPECT_EQ(env.subOrigin, c.initialEnv);
    }
}

class EndpointManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        harlix::test::qtApp();
        EndpointPins::replaceAll({});
    }
    void TearDown() override {
        // The manager's last-good writes are not waited for; the store must not go before them.
        if (store.store()) await(store.store()->settled());
        EndpointPins::replaceAll({});
    }

    // Two seeds on loopback ports where nothing listens; the first pinned to another loopback address.
    QString frontOrigin() const { return QStringLiteral("https://127.0.0.1:%1").arg(closedPort_); }
    QString defaultOrigin() const { return QStringLiteral("https://127.0.0.1:%1").arg(closedPort_ + 1); }

    std::shared_ptr<EndpointManager> manager(
        std::function<QCoro::Task<std::optional<QString>>()> storedOrigin) {
        EndpointManager::Parts parts{
            .publish = [this](AppEnv env) { published.push_back(env.backendOrigin); },
            .storedOrigin = std::move(storedOrigin),
            .fetcher = BootstrapResolver(http, {}, QString::fromLatin1(kNoKey)),
            // Nothing answers DNS over HTTPS on this loopback address.
            .resolver = DohResolver(http, {"127.0.0.9", "127.0.0.9", "127.0.0.9", "127.0.0.9"}),
            .seeds = {Endpoint(frontOrigin(), 100, EndpointType::cfFront, QStringLiteral("127.0.0.1")),
                      Endpoint(defaultOrigin(), 50)},
            .defaultOrigin = defaultOrigin(),
        };
        return EndpointManager::create(store, std::move(parts), http);
    }
    static std::function<QCoro::Task<std::optional<QString>>()> stored(std::optional<QString> value) {
        return [value]() -> QCoro::Task<std::optional<QString>> { co_return value; };
    }

    TempDir dir;
    ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    AppStorage store;
    HttpClient http{std::nullopt};
    std::vector<QString> published;
    int closedPort_ = harlix::test::freePort("127.0.0.1");
};

TEST_F(EndpointManagerTest, StoredOriginFixesTheBackendOnlyWhenItIsNotTheDefault) {
    struct Case {
        const char* name;
        std::function<std::optional<QString>(const QString& defaultOrigin)> stored;
        std::optional<QString> fixed;  // none: discovery
    };
    const std::vector<Case> cases = {
        {"none stored", [](const QString&) { return std::nullopt; }, std::nullopt},
        {"empty", [](const QString&) { return QString(); }, std::nullopt},
        {"blanks only", [](const QString&) { return QStringLiteral("  \t "); }, std::nullopt},
        {"the default, as a default record holds", [](const QString& d) { return d; }, std::nullopt},
        {"the default with blanks",
         [](const QString& d) { return QStringLiteral("  ") + d + QStringLiteral(" "); }, std::nullopt},
        {"another origin with blanks and slashes",
         [](const QString&) { return QStringLiteral("  https://own.example:8443/// "); },
         QStringLiteral("https://own.example:8443")},
        {"a path before the slashes stays",
         [](const QString&) { return QStringLiteral("https://own.example/b//"); },
         QStringLiteral("https://own.example/b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        published.clear();
        EndpointPins::setOne("left.over", "192.0.2.1");
        auto m = manager(stored(c.stored(defaultOrigin())));
        await(m->initialize());
        await(m->startupCheckDone());
        EXPECT_EQ(m->manual(), c.fixed.has_value());
        if (c.fixed) {
            ASSERT_EQ(m->pool().size(), 1);
            EXPECT_EQ(m->pool().first().origin(), *c.fixed);
            EXPECT_EQ(m->pool().first().priority(), EndpointManager::kManualPriority);
            EXPECT_EQ(published, std::vector<QString>{*c.fixed});
            EXPECT_TRUE(EndpointPins::all().isEmpty()) << "a fixed origin clears every pin";
        } else {
            EXPECT_EQ(m->pool().size(), 2);
            ASSERT_FALSE(published.empty());
            EXPECT_EQ(published.front(), frontOrigin());
            EXPECT_EQ(EndpointPins::all().value("left.over"), QString())
                << "the pool replaces the whole table";
        }
    }
}

TEST_F(EndpointManagerTest, FixedOriginTurnsOffFailoverAndLastGood) {
    auto m = manager(stored(QStringLiteral("https://own.example")));
    await(m->initialize());
    EXPECT_EQ(await(m->advanceOnFailure("https://own.example")), std::nullopt);
    m->reportSuccess("https://own.example");
    EXPECT_EQ(await(store.read(EndpointManager::kLastGoodKey)), std::nullopt);
    EXPECT_EQ(published, std::vector<QString>{"https://own.example"});
}

TEST_F(EndpointManagerTest, StartsOnTheStoredLastGoodAndKeepsItWhenNothingAnswers) {
    ASSERT_TRUE(await(store.write(EndpointManager::kLastGoodKey, defaultOrigin())));
    auto m = manager(stored(std::nullopt));
    await(m->initialize());
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(published.front(), defaultOrigin()) << "published before the start-up check";
    await(m->startupCheckDone());
    EXPECT_EQ(published, std::vector<QString>{defaultOrigin()}) << "nothing reachable: no other pick";
    ASSERT_TRUE(m->current());
    EXPECT_EQ(m->current()->origin(), defaultOrigin());
}

TEST_F(EndpointManagerTest, ReportSuccessMovesTheCurrentWithoutPublishingAndStoresTheOrigin) {
    auto m = manager(stored(std::nullopt));
    await(m->initialize());
    await(m->startupCheckDone());
    published.clear();
    m->reportSuccess(defaultOrigin());
    ASSERT_TRUE(m->current());
    EXPECT_EQ(m->current()->origin(), defaultOrigin());
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(await(store.read(EndpointManager::kLastGoodKey)), defaultOrigin());
}

TEST_F(EndpointManagerTest, SettingsRecordGivesTheBackendOrigin) {
    struct Case {
        const char* name;
        std::optional<QString> record;  // text under tolmar_settings
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {"no record", std::nullopt, std::nullopt},
        {"not an object", "[\"https://x.example\"]", std::nullopt},
        {"no member", "{\"language\":\"fa\"}", std::nullopt},
        {"not a string", "{\"backendOrigin\":42}", std::nullopt},
        {"null", "{\"backendOrigin\":null}", std::nullopt},
        {"a string, as written", "{\"backendOrigin\":\" https://x.example/ \"}", " https://x.example/ "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.record)
            ASSERT_TRUE(await(store.write(kSettingsKey, *c.record)));
        else
            ASSERT_TRUE(await(store.remove(kSettingsKey)));
        EXPECT_EQ(await(readStoredBackendOrigin(store)), c.expected);
    }
}

}  // namespace
