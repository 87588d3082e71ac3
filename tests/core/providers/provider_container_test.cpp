#include "core/providers/provider_container.h"

#include "support/qt_app.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QTimer>

using namespace harlix;
using harlix::test::await;

namespace {

// Counts how often each provider of the little graph below was built.
struct Builds {
    int origin = 0, client = 0, api = 0, announcer = 0, slow = 0;
};
Builds builds;

struct Client {
    QString base;
};
struct Api {
    std::shared_ptr<Client> client;
};
struct Announcer {
    std::shared_ptr<Api> api;
};

// origin (state) <- watched by client <- watched by api <- read by announcer, as the app's
// environment, backend client, typed API and announcement service stand.
StateProvider<QString> originProvider("origin", [](ProviderRef&) {
    ++builds.origin;
    return QStringLiteral("https://a.example");
});
ObjectProvider<Client> clientProvider("client", [](ProviderRef& ref) {
    ++builds.client;
    return std::make_shared<Client>(Client{ref.watch(originProvider) + "/api"});
});
ObjectProvider<Api> apiProvider("api", [](ProviderRef& ref) {
    ++builds.api;
    return std::make_shared<Api>(Api{ref.watch(clientProvider)});
});
ObjectProvider<Announcer> announcerProvider("announcer", [](ProviderRef& ref) {
    ++builds.announcer;
    return std::make_shared<Announcer>(Announcer{ref.read(apiProvider)});
});

QCoro::Task<Computed<int>> slowCount(ProviderRef ref) {
    ++builds.slow;
    const int n = builds.slow;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(20);
    co_await timer;
    if (ref.read(originProvider).isEmpty()) co_return Computed<int>::failed(QStringLiteral("no origin"));
    co_return Computed<int>{n, {}};
}
AsyncProvider<int> slowProvider("slow", slowCount);

class ProviderContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        harlix::test::qtApp();
        builds = {};
    }
};

TEST_F(ProviderContainerTest, BuildsLazilyAndOnce) {
    ProviderContainer container;
    EXPECT_EQ(builds.api, 0);
    EXPECT_FALSE(container.built(apiProvider));
    auto first = container.get(apiProvider);
    auto second = container.get(apiProvider);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->client->base, QStringLiteral("https://a.example/api"));
    EXPECT_EQ((std::array{builds.origin, builds.client, builds.api}), (std::array{1, 1, 1}));
}

TEST_F(ProviderContainerTest, AReplacedStateRebuildsItsWatchersButNotItsReaders) {
    ProviderContainer container;
    auto announcer = container.get(announcerProvider);
    auto oldApi = container.get(apiProvider);
    ASSERT_EQ(announcer->api, oldApi);

    int apiChanges = 0;
    QObject::connect(&container.entry(apiProvider), &ProviderEntry::changed, [&] { ++apiChanges; });
    container.set(originProvider, QStringLiteral("https://b.example"));
    EXPECT_EQ(apiChanges, 1);
    EXPECT_FALSE(container.built(clientProvider));  // dropped now, made again on next use

    auto newApi = container.get(apiProvider);
    EXPECT_NE(newApi, oldApi);
    EXPECT_EQ(newApi->client->base, QStringLiteral("https://b.example/api"));
    EXPECT_EQ(oldApi->client->base, QStringLiteral("https://a.example/api"));  // still whole for its holder
    EXPECT_EQ(container.get(announcerProvider), announcer);
    EXPECT_EQ(announcer->api, oldApi);
    EXPECT_EQ((std::array{builds.client, builds.api, builds.announcer}), (std::array{2, 2, 1}));

    // The rebuilt client watches the origin again, once.
    container.set(originProvider, QStringLiteral("https://c.example"));
    container.set(originProvider, QStringLiteral("https://d.example"));
    EXPECT_EQ(container.get(apiProvider)->client->base, QStringLiteral("https://d.example/api"));
    EXPECT_EQ(builds.client, 3);
    EXPECT_EQ(apiChanges, 2);
}

TEST_F(ProviderContainerTest, ContainersKeepTheirOwnValues) {
    ProviderContainer one, two;
    one.set(originProvider, QStringLiteral("https://one.example"));
    EXPECT_EQ(one.get(clientProvider)->base, QStringLiteral("https://one.example/api"));
    EXPECT_EQ(two.get(clientProvider)->base, QStringLiteral("https://a.example/api"));
}

// An object built in a container, kept by a running task after the container went: its callback
// reaches the container through the link and finds it gone instead of reading freed memory.
struct Reader {
    std::function<QString()> origin;
};
ObjectProvider<Reader> readerProvider("reader", [](ProviderRef& ref) {
    const ContainerLink link = ref.link();
    return std::make_shared<Reader>(Reader{[link] {
        ProviderContainer* c = link.get();
        return c ? c->get(originProvider) : QStringLiteral("gone");
    }});
});

TEST_F(ProviderContainerTest, ALinkGoesDarkWithItsContainerAndOnlyWithIt) {
    std::shared_ptr<Reader> kept;
    ProviderContainer other;
    std::shared_ptr<Reader> otherReader = other.get(readerProvider);
    {
        ProviderContainer container;
        container.set(originProvider, QStringLiteral("https://one.example"));
        kept = container.get(readerProvider);
        EXPECT_EQ(kept->origin(), QStringLiteral("https://one.example"));
    }
    EXPECT_EQ(kept->origin(), QStringLiteral("gone"));
    EXPECT_EQ(otherReader->origin(), QStringLiteral("https://a.example"));
    EXPECT_EQ(ContainerLink().get(), nullptr);
}

TEST_F(ProviderContainerTest, AnOverrideReplacesTheBuild) {
    ProviderContainer container;
    container.override(clientProvider,
                       [](ProviderRef&) { return std::make_shared<Client>(Client{"fixed"}); });
    EXPECT_EQ(container.get(apiProvider)->client->base, QStringLiteral("fixed"));
    EXPECT_EQ(builds.client, 0);
}

TEST_F(ProviderContainerTest, OneComputationServesEveryCallerUntilInvalidated) {
    ProviderContainer container;
    auto a = container.get(slowProvider);
    auto b = container.get(slowProvider);
    EXPECT_EQ(await(std::move(a)).value, 1);
    EXPECT_EQ(await(std::move(b)).value, 1);
    EXPECT_EQ(await(container.get(slowProvider)).value, 1);
    EXPECT_EQ(builds.slow, 1);

    // Invalidated while it runs: its caller still gets it, the next use computes again.
    container.invalidate(slowProvider);
    auto running = container.get(slowProvider);
    container.invalidate(slowProvider);
    EXPECT_EQ(await(std::move(running)).value, 2);
    EXPECT_EQ(await(container.get(slowProvider)).value, 3);

    container.set(originProvider, QString());
    container.invalidate(slowProvider);
    const Computed<int> failed = await(container.get(slowProvider));
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error, QStringLiteral("no origin"));
}

// A notifier: an object that changes its own state and tells through a signal.
class Counter : public QObject {
    Q_OBJECT
public:
    void bump() {
        ++value;
        Q_EMIT bumped();
    }
    int value = 0;
Q_SIGNALS:
    void bumped();
};
ObjectProvider<Counter> counterProvider("counter", [](ProviderRef& ref) {
    auto counter = std::make_shared<Counter>();
    ref.notifyWhen(counter.get(), &Counter::bumped);
    return counter;
});
ObjectProvider<int> shownProvider("shown", [](ProviderRef& ref) {
    return std::make_shared<int>(ref.watch(counterProvider)->value);
});

TEST_F(ProviderContainerTest, ANotifierRebuildsItsWatchersAndStays) {
    ProviderContainer container;
    auto counter = container.get(counterProvider);
    EXPECT_EQ(*container.get(shownProvider), 0);
    counter->bump();
    EXPECT_EQ(*container.get(shownProvider), 1);
    EXPECT_EQ(container.get(counterProvider), counter);
}

}  // namespace

#include "provider_container_test.moc"
