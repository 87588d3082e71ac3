#include "core/providers/providers.h"

#include "core/app_storage.h"
#include "core/builtin_values.h"
#include "core/endpoint/endpoint_manager.h"
#include "core/providers/free_handshake.h"
#include "core/telemetry/announcement_service.h"
#include "core/telemetry/telemetry.h"
#include "data/api/api_client.h"
#include "data/api/tolmar_api.h"
#include "data/api/tv_pair_api.h"
#include "support/qt_app.h"
#include "support/test_paths.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

#include <gtest/gtest.h>

using namespace harlix;
using harlix::test::await;
using harlix::test::ScopedEnv;
using harlix::test::TempDir;

namespace {

const QString kKey = QString::fromLatin1(QByteArray(32, '\x11').toBase64());

class ProvidersTest : public ::testing::Test {
protected:
    void SetUp() override {
        harlix::test::qtApp();
        container.override(builtinValuesProvider, [](ProviderRef&) {
            return std::make_shared<const BuiltinValues>(Json{{"defaultBackendOrigin", "https://api.test"},
                                                              {"downloadHost", "dl.test"},
                                                              {"heartbeatKey", kKey.toStdString()},
                                                              {"handshakeKey", kKey.toStdString()}});
        });
    }

    TempDir dir;
    ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    ProviderContainer container;
};

TEST_F(ProvidersTest, TheEnvironmentStartsAtTheDefaultOrigin) {
    EXPECT_EQ(container.get(appEnvProvider), AppEnv::forOrigin("https://api.test"));
    EXPECT_EQ(container.get(apiClientProvider)->baseUrl(), QStringLiteral("https://api.test/api"));
}

TEST_F(ProvidersTest, ReplacingTheEnvironmentRebuildsTheClientAndItsCallsButNotTheAnnouncements) {
    auto client = container.get(apiClientProvider);
    auto api = container.get(tolmarApiProvider);
    auto pairing = container.get(tvPairApiProvider);
    auto announcements = container.get(announcementServiceProvider);
    auto manager = container.get(endpointManagerProvider);
    auto storage = container.get(appStorageProvider);
    ASSERT_EQ(api->client(), client);
    ASSERT_EQ(pairing->client(), client);
    ASSERT_EQ(announcements->api(), api);

    container.set(appEnvProvider, AppEnv::forOrigin("https://other.test"));

    auto newClient = container.get(apiClientProvider);
    EXPECT_NE(newClient, client);
    EXPECT_EQ(newClient->baseUrl(), QStringLiteral("https://other.test/api"));
    EXPECT_EQ(client->baseUrl(), QStringLiteral("https://api.test/api"));  // still usable by its holder
    EXPECT_EQ(container.get(tolmarApiProvider)->client(), newClient);
    EXPECT_NE(container.get(tolmarApiProvider), api);
    EXPECT_EQ(container.get(tvPairApiProvider)->client(), newClient);
    EXPECT_EQ(container.get(announcementServiceProvider), announcements);
    EXPECT_EQ(announcements->api(), api);
    // Built from the store and only read, so the environment does not touch them.
    EXPECT_EQ(container.get(endpointManagerProvider), manager);
    EXPECT_EQ(container.get(appStorageProvider), storage);
}

TEST_F(ProvidersTest, TheEndpointManagerPublishesIntoTheEnvironment) {
    auto storage = container.get(appStorageProvider);
    ASSERT_TRUE(
        await(storage->writeJson("tolmar_settings", Json{{"backendOrigin", "  https://fixed.test// "}})));
    auto before = container.get(apiClientProvider);
    await(container.get(endpointManagerProvider)->initialize());
    EXPECT_EQ(container.get(appEnvProvider), AppEnv::forOrigin("https://fixed.test"));
    EXPECT_EQ(container.get(apiClientProvider)->baseUrl(), QStringLiteral("https://fixed.test/api"));
    EXPECT_EQ(before->baseUrl(), QStringLiteral("https://api.test/api"));
}

TEST_F(ProvidersTest, TheCredentialStoreSharesTheAppStore) {
    auto credentials = container.get(openVpnCredentialStoreProvider);
    const QString link = QStringLiteral("openvpn://example");
    ASSERT_TRUE(await(credentials->write(link, OpenVpnCredentials{"user", "pass"})));
    const auto stored = await(container.get(appStorageProvider)->read(OpenVpnCredentialStore::keyFor(link)));
    EXPECT_TRUE(stored.has_value());
}

TEST_F(ProvidersTest, TheAppVersionAddsABuildNumberWhenThereIsOne) {
    struct Case {
        const char* name;
        std::optional<AppPackageVersion> package;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"an empty build number gives the bare version", AppPackageVersion{"1.4.2", ""},
         QStringLiteral("1.4.2")},
        {"a build number in brackets", AppPackageVersion{"1.4.2", "57"}, QStringLiteral("1.4.2 (57)")},
        {"no package version fails", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        container.set(appPackageProvider, c.package);
        container.invalidate(appVersionProvider);
        const Computed<QString> version = await(container.get(appVersionProvider));
        EXPECT_EQ(version.value, c.expected) << c.name;
        EXPECT_EQ(version.error.isEmpty(), c.expected.has_value()) << c.name;
    }
}

TEST_F(ProvidersTest, TheUpdateCheckFailsWithoutTheAppsVersionAndAsksNothing) {
    container.set(appPackageProvider, std::nullopt);
    const auto check = await(container.get(updateCheckProvider));
    EXPECT_FALSE(check.ok());
    EXPECT_FALSE(container.built(apiClientProvider));
}

TEST_F(ProvidersTest, TheAdsPolicyIsTheBuiltInDefault) {
    const AdsPolicy policy = container.get(adsPolicyProvider);
    EXPECT_EQ(policy, AdsPolicy{});
    EXPECT_EQ(policy.freeSessionMinutes, 0);
    EXPECT_FALSE(policy.enabled);
}

TEST_F(ProvidersTest, TheTypedApiHoldsAHandshakeWithTheBuiltInKeys) {
    auto handshake = container.get(tolmarApiProvider)->handshake();
    ASSERT_TRUE(handshake);
    EXPECT_EQ(handshake->firstKey(), QByteArray(32, '\x11'));
    EXPECT_EQ(handshake->secondKey(), QByteArray(32, '\x11'));
    EXPECT_FALSE(FreeHandshake(QStringLiteral("short"), kKey).firstKey());
}

}  // namespace
