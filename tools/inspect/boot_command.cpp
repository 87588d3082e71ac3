#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <cstdio>
#include <memory>
#include <string>

#include "core/app_storage.h"
#include "core/desktop/app_boot.h"
#include "core/endpoint/endpoint_manager.h"
#include "core/providers/providers.h"
#include "core/win_store.h"
#include "data/models/json.h"
#include "features/settings/settings_providers.h"
#include "tools/inspect/commands.h"

namespace harlix::inspect {

namespace {
QCoro::Task<Computed<bool>> boot(ProviderContainer& container) {
    auto booting = container.get(appBootProvider);
    Computed<bool> outcome = co_await booting;
    // The start-up check the boot step leaves running ends before the tool does.
    auto checked = container.get(endpointManagerProvider)->startupCheckDone();
    co_await checked;
    co_return outcome;
}
}  // namespace

int bootCommand(int argc, char** argv) {
    const bool tv = argc == 1 && std::string(argv[0]) == "--tv";
    if (argc != 0 && !tv) {
        std::fprintf(stderr, "usage: harlix-inspect boot [--tv]\n");
        return 2;
    }
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    ProviderContainer container;
    // A TV in place of the device form's answer.
    if (tv) container.override(deviceIsTvProvider, [](ProviderRef&) { return true; });
    const Computed<bool> outcome = QCoro::waitFor(boot(container));
    if (!outcome.ok()) {
        std::fprintf(stderr, "harlix-inspect: the boot step failed: %s\n", qPrintable(outcome.error));
        return 1;
    }
    const Json out{{"showWizard", *outcome.value},
                   {"onboardingDone", container.get(settingsProvider)->state()->onboardingDone}};
    std::printf("%s\n", out.dump().c_str());
    // The TV's remembered onboarding, when there was one, is on disk before the tool ends.
    if (WinStore* store = container.get(appStorageProvider)->store()) QCoro::waitFor(store->settled());
    return 0;
}

}  // namespace harlix::inspect
