#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include "core/endpoint/app_env.h"
#include "core/providers/ads_policy.h"
#include "core/providers/core_version.h"
#include "core/providers/provider_container.h"
#include "core/telemetry/update_check.h"
#include "platform/app_package.h"

namespace harlix {

class AnnouncementService;
class ApiClient;
class AppStorage;
class BuiltinValues;
class EndpointManager;
class HttpClient;
class OpenVpnCredentialStore;
class Telemetry;
class TolmarApi;
class TvPairApi;

// The item of the root view that holds the navigator's overlay, so that code outside any screen
// can show its notices there. Set by the root view; null before.
struct RootNavigator {
    QPointer<QObject> overlay;
};

// The app's shared service objects. Each is made on first use in the container that asks;
// "watches" means rebuilt after the watched provider changes, "reads" means taken once.
//
// Inputs that tests and tools replace (override or set before first use):
extern ObjectProvider<const BuiltinValues> builtinValuesProvider;           // BuiltinValues::instance()
extern ObjectProvider<HttpClient> httpClientProvider;                       // HttpClient::shared()
extern StateProvider<std::optional<AppPackageVersion>> appPackageProvider;  // AppPackage::running()

extern ObjectProvider<AppStorage> appStorageProvider;                          // never rebuilt
extern ObjectProvider<OpenVpnCredentialStore> openVpnCredentialStoreProvider;  // watches the store
extern StateProvider<AppEnv> appEnvProvider;  // replaced by the endpoint manager
// Watches the store; publishes into appEnvProvider; reads the settings' backendOrigin.
extern ObjectProvider<EndpointManager> endpointManagerProvider;
// Watches appEnvProvider and the store, reads endpointManagerProvider.
extern ObjectProvider<ApiClient> apiClientProvider;
extern ObjectProvider<TolmarApi> tolmarApiProvider;  // watches apiClientProvider
extern ObjectProvider<RootNavigator> rootNavigatorKey;
extern AsyncProvider<QList<CoreVersion>> coreVersionsProvider;
// The package's version, then " (" + build number + ")" when it has one; fails without a version.
extern AsyncProvider<QString> appVersionProvider;
extern StateProvider<AdsPolicy> adsPolicyProvider;
// Reads the store and the backend client through the container each time it runs.
extern ObjectProvider<Telemetry> telemetryProvider;
// Reads tolmarApiProvider when it runs; fails without the app's version. Invalidate to check again.
extern AsyncProvider<std::optional<UpdateInfo>> updateCheckProvider;
extern ObjectProvider<AnnouncementService> announcementServiceProvider;  // reads tolmarApiProvider once
extern ObjectProvider<TvPairApi> tvPairApiProvider;                      // watches apiClientProvider

}  // namespace harlix
