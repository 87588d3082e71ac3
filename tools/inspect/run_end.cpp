/*
 * Ends a run in a fixed order: it cancels the lists' runner, gives it up to ten seconds to stop,
 * disposes of the controller and then waits for the store to settle.
 */
#include "tools/inspect/run_end.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "core/app_storage.h"
#include "core/providers/providers.h"
#include "features/configs/configs_controller.h"
#include "features/configs/configs_controller_provider.h"

namespace harlix::inspect {

void endListsAndStore(ProviderContainer& container) {
    // Asked first because get() could build a controller merely to end it.
    if (container.built(configsControllerProvider)) {
        const std::shared_ptr<ConfigsController> lists = container.get(configsControllerProvider);
        lists->runner().cancel();
        QElapsedTimer waited;
        waited.start();
        while (lists->runner().isRunning() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        lists->dispose();
    }
    if (const std::shared_ptr<AppStorage> storage = container.get(appStorageProvider); storage->store())
        QCoro::waitFor(storage->store()->settled());
}

}  // namespace harlix::inspect
