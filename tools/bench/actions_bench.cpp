// The selection bar's reads and a batch delete over 10,000 imported rows with 5,000 selected, on
// a data file of its own: the median time of the selected rows and the bar, then the delete from
// the confirmation to the rebuilt list, the imported store's publishes meanwhile, and the latest
// a 10 ms timer fired during it (the event loop's longest gap).
#include "core/app_storage.h"
#include "core/providers/provider_container.h"
#include "core/providers/providers.h"
#include "features/configs/configs_controller_provider.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/imported_configs_provider.h"
#include "features/configs/subscription_providers.h"
#include "features/connect/connect_gate.h"
#include "features/connect/idle_connect_gate.h"
#include "features/settings/settings_controller.h"
#include "features/settings/settings_providers.h"
#include "features/vpn/connect/connect_actions.h"
#include "features/vpn/connect/scripted_dialogs.h"
#include "idle_screen_parts.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace harlix;

namespace {

constexpr int kRows = 10000;
// The selection is the even rows from 0 to 2 * kSelected - 2, here 9998, so twice this number must
// not exceed kRows.
constexpr int kSelected = 5000;
// An odd count, so the median is a real middle sample: index 10 of 21.
constexpr int kRounds = 21;

// The index is spread over the last three octets, so every row gets an address of its own: 9999
// gives 10.0.39.15.
QString link(int i) {
    return QStringLiteral("vless://11111111-2222-3333-4444-555555555555@10.%1.%2.%3:443?type=tcp#Row %4")
        .arg(i / 65536)
        .arg((i / 256) % 256)
        .arg(i % 256)
        .arg(i);
}

// Takes its samples by value, so the sort leaves the caller's vector in order. The vector must not
// be empty; an even count gives the upper of the two middle samples.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs at least one pass of the event loop and stops once the screen has nothing pending. It gives
// up after 200 passes without telling the caller.
void settle(ConnectScreenState& s) {
    for (int i = 0; i < 200; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!s.pending()) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    // The paths must be set before the application and the container exist, so that whatever
    // resolves them lands in the temporary directory. The XDG pair serves Linux, APPDATA Windows.
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/xdg")).toUtf8());
    qputenv("APPDATA", (home.path() + QStringLiteral("/roaming")).toUtf8());
    QCoreApplication app(argc, argv);
    {
        // The inner block destroys the container and all that hangs on it while the application
        // and the temporary directory still exist.
        ProviderContainer container;
        auto settings = container.get(settingsProvider);
        auto imported = container.get(importedConfigsProvider);
        auto subs = container.get(subscriptionsProvider);
        auto configs = container.get(configsControllerProvider);
        QCoro::waitFor(settings->loaded());
        QCoro::waitFor(imported->ready());
        QCoro::waitFor(configs->started());
        QStringList links;
        for (int i = 0; i < kRows; ++i) links.append(link(i));
        // All links go in as one newline-separated text, in a single import, and the refresh
        // follows before the screen is built.
        QCoro::waitFor(imported->importDetailed(links.join(QChar(u'\n'))));
        QCoro::waitFor(configs->softRefresh());

        const ConnectScreenParts p = bench::idleScreenParts(&container, settings, configs);
        ConnectScreenState screen(p, true);
        screen.start();
        settle(screen);

        auto dialogs = std::make_shared<ScriptedDialogs>();
        ActionParts a;
        a.imported = imported;
        a.subscriptions = subs;
        a.configs = configs;
        a.dialogs = dialogs;
        a.gate = p.gate;
        // A default runtime and an empty disconnect keep any real tunnel out of the measured
        // delete.
        a.runtime = [] { return VpnRuntime{}; };
        a.tunnel.disconnect = [] {};
        a.strings = p.strings;
        a.onTv = [] { return false; };
        ConnectActions actions = ConnectActions::make(&screen, std::move(a));

        const QString scope = QStringLiteral("imported");
        screen._beginSelection(ConnectScreenState::Tab::imported, scope, links[0]);
        // Row 0 is already selected by the call above, so this adds 2, 4 and so on to 9998: 1 +
        // 4999 = 5000 rows. Each is toggled just once.
        for (int i = 2; i < 2 * kSelected; i += 2) screen._toggleSelected(scope, links[i]);
        settle(screen);

        std::vector<double> rowsMs, barMs;
        // A copy, so every round reads the same snapshot.
        const ConfigsState state = *configs->state();
        for (int r = 0; r < kRounds; ++r) {
            QElapsedTimer t;
            t.start();
            const size_t n = actions.batch->selectedRows(state).size();
            rowsMs.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            const int count = actions.batch->bar(ConnectScreenState::Tab::imported, state).count;
            barMs.push_back(t.nsecsElapsed() / 1e6);
            // Checked outside both timed spans; a wrong count ends the run, since its times would
            // describe another selection.
            if (int(n) != kSelected || count != kSelected) {
                std::fprintf(stderr, "selected %zu, bar %d\n", n, count);
                return 1;
            }
        }
        std::printf("selected rows (%d of %d): median %.2f ms\n", kSelected, kRows, median(rowsMs));
        std::printf("selection bar: median %.2f ms\n", median(barMs));

        int publishes = 0;
        // Connected only now, so the publishes of the import are not counted.
        QObject::connect(imported.get(), &NotifierBase::changed, [&] { ++publishes; });
        QElapsedTimer tick;
        double worstLate = 0;
        QTimer probe;
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            // Time since the last timeout less the 10 ms interval: a gap of 45 ms counts as 35 ms
            // late. Early timeouts come out negative and never replace the starting 0.
            worstLate = std::max(worstLate, tick.nsecsElapsed() / 1e6 - 10);
            tick.restart();
        });
        // The scripted yes has to be in place before the delete asks for confirmation.
        dialogs->answers = {true};
        // Started ahead of the probe, so the first timeout has a valid time to measure from.
        tick.start();
        probe.start();
        QElapsedTimer t;
        t.start();
        // Waiting runs an event loop, which lets the probe fire during the delete. The settle
        // after it is inside the timed span, so the screen's pending work counts too.
        QCoro::waitFor(actions.batch->deleteSelected());
        settle(screen);
        const double deleteMs = t.nsecsElapsed() / 1e6;
        probe.stop();
        std::printf(
            "delete %d from the confirmation to the rebuilt list: %.1f ms, %d publishes of the store, "
            "longest timer lateness %.1f ms (under load)\n",
            kSelected, deleteMs, publishes, worstLate);
        std::printf("rows left: %zu\n", configs->state()->importedConfigs.size());
        // Lets the store finish before the container and the temporary directory go away; there
        // may be no store to wait for.
        if (auto storage = container.get(appStorageProvider); storage->store())
            QCoro::waitFor(storage->store()->settled());
    }
    return 0;
}
