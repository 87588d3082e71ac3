#pragma once

// Header-only, like qt_app.h, so the test-support library stays free of the app's rooms.
#include <QCoreApplication>

#include <memory>

#include "core/app_storage.h"
#include "core/builtin_values.h"
#include "core/endpoint/endpoint_pins.h"
#include "core/http/http_client.h"
#include "core/providers/providers.h"
#include "support/fake_backend.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

namespace harlix::test {

// The app's providers against a FakeBackend: the test's built-in values, the fake's CA trusted,
// and a store of its own in a temporary folder.
class BackendProviders {
public:
    BackendProviders(FakeBackend::Options options, Json builtin) {
        qtApp();
        // Loaded before the namespace is entered: a thread the store's worker pool started inside
        // would share the namespace's mounts and keep the test from leaving it.
        storage_ = std::make_shared<AppStorage>();
        QCoro::waitFor(storage_->deviceId());
        backend_ = std::make_unique<FakeBackend>(std::move(options));
        if (!backend_->ok()) return;
        http_ = std::make_unique<HttpClient>(QString::fromStdString(backend_->caFile().string()));
        auto storage = storage_;
        HttpClient* http = http_.get();
        container_.override(appStorageProvider, [storage](ProviderRef&) { return storage; });
        container_.override(httpClientProvider, [http](ProviderRef&) {
            return std::shared_ptr<HttpClient>(http, [](HttpClient*) {});
        });
        container_.override(builtinValuesProvider, [builtin](ProviderRef&) {
            return std::make_shared<const BuiltinValues>(builtin);
        });
    }
    ~BackendProviders() {
        if (http_)
            pollUntil(
                [&] {
                    QCoreApplication::processEvents();
                    return http_->running() == 0;
                },
                std::chrono::seconds(5), std::chrono::milliseconds(5));
        // Writes nobody waits for (the last good origin) must land before the store goes.
        if (storage_ && storage_->store()) QCoro::waitFor(storage_->store()->settled());
        EndpointPins::replaceAll({});
    }
    BackendProviders(const BackendProviders&) = delete;
    BackendProviders& operator=(const BackendProviders&) = delete;

    bool ok() const { return backend_ && backend_->ok(); }
    FakeBackend& backend() { return *backend_; }
    ProviderContainer& container() { return container_; }
    AppStorage& storage() { return *storage_; }

private:
    TempDir dir_{"harlix-providers"};
    ScopedEnv appData_{"APPDATA", (dir_ / "roaming").string()};
    ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    ScopedEnv xdgData_{"XDG_DATA_HOME", (dir_ / "xdg").string()};
    std::shared_ptr<AppStorage> storage_;
    std::unique_ptr<FakeBackend> backend_;
    std::unique_ptr<HttpClient> http_;
    // Declared last, so its objects go before the client and the backend they use.
    ProviderContainer container_;
};

}  // namespace harlix::test
