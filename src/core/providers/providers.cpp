#include "core/providers/providers.h"

#include "core/app_storage.h"
#include "core/builtin_values.h"
#include "core/endpoint/endpoint_manager.h"
#include "core/http/http_client.h"
#include "core/providers/free_handshake.h"
#include "core/telemetry/announcement_service.h"
#include "core/telemetry/telemetry.h"
#include "data/api/api_client.h"
#include "data/api/tolmar_api.h"
#include "data/api/tv_pair_api.h"
#include "platform/os_version.h"
#include "platform/program_runner.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

#include <tuple>

namespace harlix {

namespace {

// An object that holds references into others: the handle keeps those alive, and the object
// goes first.
template <typename T, typename... Deps>
std::shared_ptr<T> keeping(std::shared_ptr<T> object, std::shared_ptr<Deps>... deps) {
    struct Bundle {
        std::tuple<std::shared_ptr<Deps>...> deps;
        std::shared_ptr<T> object;
    };
    T* raw = object.get();
    auto bundle = std::make_shared<Bundle>(Bundle{{std::move(deps)...}, std::move(object)});
    return std::shared_ptr<T>(bundle, raw);
}

std::optional<QString> packageVersionOf(ProviderContainer& container) {
    const auto package = container.get(appPackageProvider);
    if (!package) return std::nullopt;
    return package->version;
}

}  // namespace

ObjectProvider<const BuiltinValues> builtinValuesProvider("builtinValuesProvider", [](ProviderRef&) {
    return std::make_shared<const BuiltinValues>(BuiltinValues::instance());
});

ObjectProvider<HttpClient> httpClientProvider("httpClientProvider", [](ProviderRef&) {
    return std::shared_ptr<HttpClient>(&HttpClient::shared(), [](HttpClient*) {});
});

StateProvider<std::optional<AppPackageVersion>> appPackageProvider("appPackageProvider", [](ProviderRef&) {
    return AppPackage::running();
});

ObjectProvider<AppStorage> appStorageProvider("appStorageProvider",
                                              [](ProviderRef&) { return std::make_shared<AppStorage>(); });

ObjectProvider<OpenVpnCredentialStore> openVpnCredentialStoreProvider(
    "openVpnCredentialStoreProvider", [](ProviderRef& ref) {
        auto storage = ref.watch(appStorageProvider);
        return keeping(std::make_shared<OpenVpnCredentialStore>(*storage), storage);
    });

StateProvider<AppEnv> appEnvProvider("appEnvProvider", [](ProviderRef& ref) {
    return AppEnv::initial(*ref.read(builtinValuesProvider));
});

ObjectProvider<EndpointManager> endpointManagerProvider("endpointManagerProvider", [](ProviderRef& ref) {
    auto storage = ref.watch(appStorageProvider);
    auto http = ref.read(httpClientProvider);
    auto builtin = ref.read(builtinValuesProvider);
    const ContainerLink link = ref.link();
    auto publish = [link](AppEnv env) {
        if (ProviderContainer* c = link.get()) c->set(appEnvProvider, std::move(env));
    };
    return keeping(EndpointManager::standard(*storage, publish, *http, *builtin), storage, http);
});

ObjectProvider<ApiClient> apiClientProvider("apiClientProvider", [](ProviderRef& ref) {
    const AppEnv env = ref.watch(appEnvProvider);
    auto storage = ref.watch(appStorageProvider);
    auto manager = ref.read(endpointManagerProvider);
    auto http = ref.read(httpClientProvider);
    ApiClientWiring wiring{
        .readToken = [storage] { return storage->readToken(); },
        .deviceId = [storage] { return storage->deviceId(); },
        .onFailure = [manager](QString origin) { return manager->advanceOnFailure(std::move(origin)); },
        .onSuccess = [manager](QString origin) { manager->reportSuccess(std::move(origin)); },
    };
    return keeping(ApiClient::create(env.backendOrigin, std::move(wiring), *http), http);
});

ObjectProvider<TolmarApi> tolmarApiProvider("tolmarApiProvider", [](ProviderRef& ref) {
    auto builtin = ref.read(builtinValuesProvider);
    return std::make_shared<TolmarApi>(ref.watch(apiClientProvider),
                                       std::make_shared<const FreeHandshake>(*builtin),
                                       builtin->downloadHost().value_or(QString()));
});

ObjectProvider<RootNavigator> rootNavigatorKey("rootNavigatorKey", [](ProviderRef&) {
    return std::make_shared<RootNavigator>();
});

AsyncProvider<QList<CoreVersion>> coreVersionsProvider(
    "coreVersionsProvider", [](ProviderRef) -> QCoro::Task<Computed<QList<CoreVersion>>> {
        static const ChildProgramRunner runner;
        const CoreVersions versions = CoreVersions::installed(runner);
        auto asking = versions.query();
        QList<CoreVersion> found = co_await asking;
        co_return Computed<QList<CoreVersion>>{std::move(found), {}};
    });

AsyncProvider<QString> appVersionProvider("appVersionProvider",
                                          [](ProviderRef ref) -> QCoro::Task<Computed<QString>> {
                                              const auto package = ref.read(appPackageProvider);
                                              if (!package)
                                                  co_return Computed<QString>::failed(
                                                      QStringLiteral("the app's version is unknown"));
                                              QString text = package->version;
                                              if (!package->buildNumber.isEmpty())
                                                  text += QStringLiteral(" (") + package->buildNumber + u')';
                                              co_return Computed<QString>{text, {}};
                                          });

StateProvider<AdsPolicy> adsPolicyProvider("adsPolicyProvider", [](ProviderRef&) { return AdsPolicy{}; });

ObjectProvider<Telemetry> telemetryProvider("telemetryProvider", [](ProviderRef& ref) {
    const ContainerLink link = ref.link();
    return Telemetry::create(Telemetry::Sources{
        .storage =
            [link] {
                ProviderContainer* c = link.get();
                return c ? c->get(appStorageProvider) : nullptr;
            },
        .client =
            [link] {
                ProviderContainer* c = link.get();
                return c ? c->get(apiClientProvider) : nullptr;
            },
        .appVersion =
            [link] {
                ProviderContainer* c = link.get();
                return c ? packageVersionOf(*c) : std::nullopt;
            },
        .osVersion = [] { return OsVersion::text(); },
        .key = Telemetry::_key(ref.read(builtinValuesProvider)->heartbeatKey()),
    });
});

AsyncProvider<std::optional<UpdateInfo>> updateCheckProvider(
    "updateCheckProvider", [](ProviderRef ref) -> QCoro::Task<Computed<std::optional<UpdateInfo>>> {
        const std::optional<QString> current = packageVersionOf(ref.container());
        if (!current)
            co_return Computed<std::optional<UpdateInfo>>::failed(
                QStringLiteral("the app's version is unknown"));
        auto checking = UpdateCheck::run(ref.read(tolmarApiProvider), *current);
        Computed<std::optional<UpdateInfo>> outcome;
        outcome.value.emplace(co_await checking);  // null when there is nothing to offer
        co_return outcome;
    });

ObjectProvider<AnnouncementService> announcementServiceProvider(
    "announcementServiceProvider", [](ProviderRef& ref) {
        const ContainerLink link = ref.link();
        return std::make_shared<AnnouncementService>(ref.read(tolmarApiProvider), [link] {
            ProviderContainer* c = link.get();
            return c ? packageVersionOf(*c) : std::nullopt;
        });
    });

ObjectProvider<TvPairApi> tvPairApiProvider("tvPairApiProvider", [](ProviderRef& ref) {
    return std::make_shared<TvPairApi>(ref.watch(apiClientProvider));
});

}  // namespace harlix
