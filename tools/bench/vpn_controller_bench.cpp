// The connection controller's own cost. First, over the real harlix-service (under `debug`) with
// the stand-in as sing-box: from connect() to the moment the tunnel core's start is entered (plan,
// engine document, session write handed off), 20 rounds; the same from the connect gate's call; and
// a switch from one link to another through the gate, beside the old tunnel's stop and the new
// one's start in the same round. Then 10,000 traffic-only status events through _onStatus: time
// per event and the notifications of the shape a screen watches.
// Build harlix-service and singbox-standin beside this program.
#include "core/app_storage.h"
#include "core/l10n/strings.h"
#include "core/state/selection.h"
#include "data/models/json.h"
#include "features/connect/ad_gate_controller.h"
#include "features/settings/settings_controller.h"
#include "features/vpn/vpn_controller.h"
#include "platform/elevation.h"
#include "platform/pipe_connector.h"
#include "platform/service_control.h"
#include "vpn_core/runtime/desktop_vpn_core.h"
#include "vpn_core/runtime/live_wg_keys.h"
#include "vpn_core/runtime/openvpn_credential_store.h"
#include "vpn_core/runtime/windows_tunnel_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;
using namespace harlix;
using namespace std::chrono_literals;

namespace {

// Shared by the direct connects, the connects through the gate and the switches, so the three
// tables rest on equally many samples.
constexpr int kRounds = 20;
constexpr int kTrafficEvents = 10000;

// The two links differ only in host and name, so a switch changes the server but not the kind of
// connection. settle() compares activeUri with these exact texts.
const QString kHome = QStringLiteral(
    "vless://11111111-2222-3333-4444-555555555555@192.0.2.10:443?encryption=none&type=tcp#Home");
const QString kWork = QStringLiteral(
    "vless://11111111-2222-3333-4444-555555555555@192.0.2.11:443?encryption=none&type=tcp#Work");

// main starts the service itself, so the client gets a control that starts nothing and reports no
// outcome.
class NoServiceControl final : public ServiceControl {
public:
    QCoro::Task<std::optional<ServiceToolOutcome>> startService(std::chrono::milliseconds) override {
        co_return std::nullopt;
    }
};
// Reports no elevation and runs nothing, so the benchmark cannot raise its rights along the way.
class NoElevation final : public Elevation {
public:
    bool isElevated() const override { return false; }
    ElevationOutcome runElevated(const QString&, const QStringList&, const QString&) const override {
        return {};
    }
};

// Passes everything to the real core and notes when its start is entered and returns, when its
// stop is entered, and when it first reports the tunnel down after that stop.
class TimedCore final : public VpnCore {
public:
    // Listens to the inner core and publishes each status again, since the controller only knows
    // this wrapper and would otherwise hear nothing from the real tunnel.
    explicit TimedCore(std::shared_ptr<VpnCore> inner) : inner_(std::move(inner)) {
        sub_ = inner_->status().listen(&context_, [this](const VpnStatus& e) {
            // Zero stands for "not happened yet". The two tests drop a disconnected status from
            // before the stop, and repeats after the first one.
            if (e.state == VpnState::disconnected && stopNs != 0 && downNs == 0) downNs = now();
            publish(e);
        });
    }
    QCoro::Task<void> start(QString config, VpnEngine engine,
                            std::optional<OpenVpnCredentials> auth) override {
        // Taken before anything is passed on, so it marks the end of the controller's own work and
        // the beginning of the core's.
        enteredNs = now();
        auto starting = inner_->start(std::move(config), engine, std::move(auth));
        co_await starting;
        // An exception from the inner start skips this line and leaves returnedNs as it was, which
        // is 0 after reset().
        returnedNs = now();
    }
    QCoro::Task<void> stop() override {
        stopNs = now();
        auto stopping = inner_->stop();
        co_await stopping;
    }
    QCoro::Task<VpnState> query() override {
        auto asking = inner_->query();
        co_return co_await asking;
    }
    std::unique_ptr<CoreLogListening> coreLogs(QObject* c, std::function<void(const QString&)> f) override {
        return inner_->coreLogs(c, std::move(f));
    }
    // Without a clock each mark is written as 0, the same as "not happened", so stops and starts
    // between the timed parts leave no times behind.
    qint64 now() const { return clock ? clock->nsecsElapsed() : 0; }
    // Needed before a timed switch: downNs takes only the first report, so a value left from the
    // round before would block the new one.
    void reset() { enteredNs = returnedNs = stopNs = downNs = 0; }
    // Borrowed from the round that is being timed. It must be cleared or replaced before that
    // clock goes out of scope, because a status event can call now() at any turn of the event
    // loop.
    QElapsedTimer* clock = nullptr;
    qint64 enteredNs = 0, returnedNs = 0, stopNs = 0, downNs = 0;

private:
    std::shared_ptr<VpnCore> inner_;
    QObject context_;
    // Declared last and so destroyed first: the subscription ends while context_ and the inner
    // core still exist.
    Broadcast<VpnStatus>::Subscription sub_;
};

// A core that only answers; the traffic part sends its events straight to _onStatus.
class QuietCore final : public VpnCore {
public:
    // Finishes at once and publishes no status, so the controller over this core moves only on the
    // events that measure() hands it.
    QCoro::Task<void> start(QString, VpnEngine, std::optional<OpenVpnCredentials>) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<VpnState> query() override { co_return VpnState::disconnected; }
    std::unique_ptr<CoreLogListening> coreLogs(QObject*, std::function<void(const QString&)>) override {
        return nullptr;
    }
};

double at(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5)];
}

// Polls every 5 ms and gives the event loop its turn in between, which is what lets the awaited
// status arrive. A condition that already holds returns without a pause. Whatever `holds` captures
// by reference must live until the wait ends.
QCoro::Task<bool> until(std::function<bool()> holds, std::chrono::milliseconds limit) {
    QElapsedTimer waited;
    waited.start();
    while (!holds()) {
        if (waited.elapsed() > limit.count()) co_return false;
        auto pause = QCoro::sleepFor(5ms);
        co_await pause;
    }
    co_return true;
}

VpnControllerParts partsOver(std::shared_ptr<VpnCore> core, std::shared_ptr<AppStorage> storage,
                             std::shared_ptr<SettingsController> settings) {
    VpnControllerParts parts;
    parts.core = std::move(core);
    // Has to come before the next line, which moves `storage` away and leaves the pointer null.
    parts.credentials = std::make_shared<OpenVpnCredentialStore>(*storage);
    parts.storage = std::move(storage);
    parts.settings = std::move(settings);
    parts.strings = [] { return Strings(QLocale(QStringLiteral("en"))); };
    return parts;
}

// Waits up to 15 seconds for a state and, unless `uri` is empty, for that link. A switch needs the
// link as well, because the controller may still be connected to the old one. The arguments are
// taken by value, so they live in this coroutine's frame while the lambda refers to them.
QCoro::Task<bool> settle(std::shared_ptr<VpnController> vpn, VpnState state, QString uri) {
    auto waiting = until(
        [&] {
            const auto& now = vpn->state();
            return now->status == state && (uri.isEmpty() || now->activeUri == uri);
        },
        15s);
    co_return co_await waiting;
}

// The connect gate in front of the same controller, built as the app's provider builds it.
QCoro::Task<int> measureGate(std::shared_ptr<VpnController> vpn, std::shared_ptr<TimedCore> timed,
                             const double* keysNs) {
    // Written by the disconnect part below through a reference, so it has to outlive the gate's
    // use of that part.
    qint64 stopCalledNs = 0;
    AdGateParts parts;
    parts.status = [vpn] { return vpn->state()->status; };
    parts.activeUri = [vpn] { return vpn->state()->activeUri; };
    parts.connect = [vpn](ConfigEntry entry, bool persist) {
        return vpn->connect(std::move(entry), persist, std::nullopt, false);
    };
    parts.connectBest = [vpn](std::vector<ConfigEntry> entries, QString remark, bool persist) {
        return vpn->connectBest(std::move(entries), std::move(remark), persist, false);
    };
    parts.disconnect = [vpn, timed, &stopCalledNs] {
        // Stamped before the controller is asked, so the stop time also holds the controller's
        // share of the disconnect.
        stopCalledNs = timed->now();
        return vpn->disconnect();
    };
    parts.statusChanges = vpn;
    parts.freeRows = [] { return std::vector<PingedConfig>(); };
    parts.proxyModeInUse = [] { return false; };
    parts.strings = [] { return Strings(QLocale(QStringLiteral("en"))); };
    auto gate = AdGateController::create(std::move(parts));

    std::vector<double> toStart, gateKeys;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer clock;
        timed->reset();
        timed->clock = &clock;
        clock.start();
        auto connecting = gate->connectWithAds(ConfigEntry{QStringLiteral("Home"), kHome}, false);
        co_await connecting;
        auto up = settle(vpn, VpnState::connected, kHome);
        if (!co_await up) {
            std::fprintf(stderr, "gate round %d did not connect\n", round);
            co_return 1;
        }
        toStart.push_back(static_cast<double>(timed->enteredNs) / 1e6);
        // The hook set in measure() overwrites this value at each key record, so it is read before
        // another connect can replace it.
        gateKeys.push_back(*keysNs / 1e6);
        // The stop that follows is not measured here, and the clock ends with this round.
        timed->clock = nullptr;
        auto stopping = gate->disconnectWithAds();
        co_await stopping;
        auto down = settle(vpn, VpnState::disconnected, {});
        if (!co_await down) {
            std::fprintf(stderr, "gate round %d did not stop\n", round);
            co_return 1;
        }
    }
    std::printf("connect through the gate, %d rounds (ms)         median     p90     max\n", kRounds);
    std::printf("  gate call to the core's start              %8.3f %7.3f %7.3f   (goal: median under 3)\n",
                at(toStart, 0.5), at(toStart, 0.9), at(toStart, 1.0));
    std::printf("  of which the WireGuard key record          %8.3f %7.3f %7.3f\n", at(gateKeys, 0.5),
                at(gateKeys, 0.9), at(gateKeys, 1.0));
    std::vector<double> gateRest;
    // Subtracted round by round: the difference of two medians is not the median of the
    // differences.
    for (std::size_t i = 0; i < toStart.size(); ++i) gateRest.push_back(toStart[i] - gateKeys[i]);
    std::printf("  the rest (gate, plan, document, session)   %8.3f %7.3f %7.3f\n", at(gateRest, 0.5),
                at(gateRest, 0.9), at(gateRest, 1.0));

    // Up on Home, then the gate is asked for Work. The switch is timed from that call to Work's
    // start returning; the stop runs from the gate's disconnect call to the core reporting down.
    std::printf("switch Home -> Work through the gate (ms)\n");
    std::printf(
        "  round   to start  to start done     stop    start   excess (done - stop - start)"
        "   of which key record\n");
    std::vector<double> totals, stops, starts, excess, keys;
    for (int round = 0; round < kRounds; ++round) {
        // Reaching Home is only preparation, so it runs without a clock.
        timed->clock = nullptr;
        auto onHome = gate->connectWithAds(ConfigEntry{QStringLiteral("Home"), kHome}, false);
        co_await onHome;
        auto homeUp = settle(vpn, VpnState::connected, kHome);
        if (!co_await homeUp) {
            std::fprintf(stderr, "switch round %d did not reach Home\n", round);
            co_return 1;
        }
        QElapsedTimer clock;
        // The old marks go before the new clock is set. Otherwise the stop time from an earlier
        // switch would count for this one.
        timed->reset();
        stopCalledNs = 0;
        timed->clock = &clock;
        clock.start();
        auto switching = gate->connectWithAds(ConfigEntry{QStringLiteral("Work"), kWork}, false);
        co_await switching;
        auto workUp = settle(vpn, VpnState::connected, kWork);
        // Being connected to Work is not enough: the round also needs the old tunnel seen down and
        // the new start returned, or the sums below would work with zeros.
        if (!co_await workUp || timed->downNs == 0 || timed->returnedNs == 0) {
            std::fprintf(stderr, "switch round %d did not reach Work\n", round);
            co_return 1;
        }
        timed->clock = nullptr;
        const double entered = static_cast<double>(timed->enteredNs) / 1e6;
        const double done = static_cast<double>(timed->returnedNs) / 1e6;
        // Say the gate calls disconnect at 2 ms, the core reports down at 102, the start is
        // entered at 110 and returns at 310. Then stop is 100, start is 200, done is 310, and the
        // excess is 10 ms.
        const double stop = static_cast<double>(timed->downNs - stopCalledNs) / 1e6;
        const double start = static_cast<double>(timed->returnedNs - timed->enteredNs) / 1e6;
        totals.push_back(done);
        stops.push_back(stop);
        starts.push_back(start);
        excess.push_back(done - stop - start);
        keys.push_back(*keysNs / 1e6);
        std::printf("  %5d %10.1f %14.1f %8.1f %8.1f %8.1f %33.1f\n", round + 1, entered, done, stop, start,
                    excess.back(), keys.back());
        // Leaves Work, so that each round begins with a connect to Home from the disconnected
        // state.
        auto stopping = gate->disconnectWithAds();
        co_await stopping;
        auto down = settle(vpn, VpnState::disconnected, {});
        if (!co_await down) {
            std::fprintf(stderr, "switch round %d did not stop\n", round);
            co_return 1;
        }
    }
    // Ends the gate while the controller and the local that its disconnect part writes to are
    // still there.
    gate->dispose();
    std::printf(
        "  over %d rounds                median %8.1f   p90 %8.1f   worst %8.1f   (goal: excess at most "
        "150)\n",
        kRounds, at(excess, 0.5), at(excess, 0.9), at(excess, 1.0));
    std::vector<double> beside;
    // Pairs each excess with the key record of the same round, so both lists must keep the order
    // in which they were filled.
    for (std::size_t i = 0; i < excess.size(); ++i) beside.push_back(excess[i] - keys[i]);
    std::printf("  excess beside the key record  median %8.1f   p90 %8.1f   worst %8.1f\n", at(beside, 0.5),
                at(beside, 0.9), at(beside, 1.0));
    std::printf("  switch to start done          median %8.1f   worst %8.1f\n", at(totals, 0.5),
                at(totals, 1.0));
    std::printf("  stop's own time               median %8.1f   worst %8.1f\n", at(stops, 0.5),
                at(stops, 1.0));
    std::printf("  start's own time              median %8.1f   worst %8.1f\n", at(starts, 0.5),
                at(starts, 1.0));
    std::printf("  WireGuard key record          median %8.1f   worst %8.1f   (inside the excess)\n",
                at(keys, 0.5), at(keys, 1.0));
    co_return 0;
}

// Runs the direct connects, then the gate over the same controller, then the status events over a
// second controller. The first failed round ends the run with 1, which becomes the exit code.
QCoro::Task<int> measure(fs::path root) {
    auto storage = std::make_shared<AppStorage>();
    auto settings = SettingsController::create([storage] { return storage; });
    // The settings are loaded before the routing mode is changed, so the change is made on loaded
    // settings.
    auto loading = settings->loaded();
    co_await loading;
    // Sets the mode outright, so that the rounds are all planned under the same routing.
    auto routing = settings->setRoutingMode(RoutingMode::global);
    co_await routing;

    // The socket path must be the one main passes to the service as HARLIX_PIPE, or the two never
    // meet.
    WindowsTunnelService::Platform platform{
        std::make_shared<UnixPipeConnector>(QString::fromStdString((root / "pipe").string())),
        std::make_shared<NoServiceControl>(), std::make_shared<NoElevation>(),
        QString::fromStdString(root.string()), QProcessEnvironment()};
    auto client = std::make_shared<WindowsTunnelService>(std::move(platform), TunnelServiceLimits{});
    QProcessEnvironment environment;
    // The core gets an environment with this single variable, pointing below the temporary root,
    // instead of the user's own.
    environment.insert(QStringLiteral("LOCALAPPDATA"), QString::fromStdString((root / "local").string()));
    auto tun = std::make_shared<DesktopVpnCore>(client, environment);
    auto timed = std::make_shared<TimedCore>(tun);
    // The controller gets the wrapper, not `tun`, so its starts and stops pass the stamps.
    VpnControllerParts parts = partsOver(timed, storage, settings);
    // The real record, timed on its own: it writes and syncs a file before every start.
    double keysNs = 0;
    // The time goes out through a reference to this frame's `keysNs`, which measureGate reads
    // through a pointer. A coroutine lambda reaches its captures through the closure, so the
    // closure must stay alive while a call is running.
    parts.recordWgKeys = [&keysNs](QString config) -> QCoro::Task<void> {
        QElapsedTimer keys;
        keys.start();
        auto recording = LiveWgKeys::record(std::move(config));
        co_await recording;
        keysNs = static_cast<double>(keys.nsecsElapsed());
    };
    auto controller = VpnController::create(std::move(parts));
    // Awaited here so that the resync does not fall into the first round's time.
    auto resyncing = controller->resynced();
    co_await resyncing;

    std::vector<double> toStart, toConnected, keysMs;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer clock;
        timed->clock = &clock;
        clock.start();
        ConfigEntry entry{QStringLiteral("Home"), kHome};
        auto connecting = controller->connect(std::move(entry), true, std::nullopt);
        const bool handed = co_await connecting;
        auto up = until([&] { return controller->state()->status == VpnState::connected; }, 15s);
        if (!handed || !co_await up) {
            std::fprintf(stderr, "round %d did not connect\n", round);
            co_return 1;
        }
        toStart.push_back(static_cast<double>(timed->enteredNs) / 1e6);
        keysMs.push_back(keysNs / 1e6);
        // Read after the polling wait, so it can include up to one 5 ms step beyond the actual
        // change. The core's start above is stamped directly and has no such step.
        toConnected.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        auto stopping = controller->disconnect();
        co_await stopping;
        auto down = until([&] { return controller->state()->status == VpnState::disconnected; }, 15s);
        if (!co_await down) {
            std::fprintf(stderr, "round %d did not stop\n", round);
            co_return 1;
        }
    }
    timed->clock = nullptr;  // the round's clock is gone
    std::printf("connect through the real service, %d rounds (ms)   median     p90     max\n", kRounds);
    std::printf("  call to the core's start                   %8.3f %7.3f %7.3f   (goal: median under 3)\n",
                at(toStart, 0.5), at(toStart, 0.9), at(toStart, 1.0));
    std::printf("  of which the WireGuard key record          %8.3f %7.3f %7.3f\n", at(keysMs, 0.5),
                at(keysMs, 0.9), at(keysMs, 1.0));
    std::vector<double> rest;
    // Works because at() sorts copies: toStart[i] and keysMs[i] still belong to the same round.
    for (std::size_t i = 0; i < toStart.size(); ++i) rest.push_back(toStart[i] - keysMs[i]);
    std::printf("  the rest (plan, document, labels, session) %8.3f %7.3f %7.3f\n", at(rest, 0.5),
                at(rest, 0.9), at(rest, 1.0));
    std::printf("  call to connected (engine included)        %8.1f %7.1f %7.1f\n", at(toConnected, 0.5),
                at(toConnected, 0.9), at(toConnected, 1.0));
    auto gating = measureGate(controller, timed, &keysNs);
    const int gated = co_await gating;
    // Comes after the gate's rounds, which use this controller, and before the check, so it is
    // disposed whether or not they succeeded.
    controller->dispose();
    if (gated != 0) co_return gated;

    // Traffic-only events of a connection that is up.
    auto quiet = VpnController::create(partsOver(std::make_shared<QuietCore>(), storage, settings));
    auto quietResync = quiet->resynced();
    co_await quietResync;
    ConfigEntry home{QStringLiteral("Home"), kHome};
    // Connecting the usual way gives the controller its link. QuietCore reports nothing, so the
    // connected status has to be handed in next.
    auto quietStart = quiet->connect(std::move(home), false, std::nullopt);
    co_await quietStart;
    // Sent before the counters are attached, so the change to connected is not counted as a
    // notification.
    quiet->_onStatus(VpnStatus{VpnState::connected, {}, std::nullopt});
    auto shape =
        std::make_shared<Selection<VpnShape>>(quiet, [](const VpnRuntime& r) { return VpnShape::of(r); });
    int shapeNotes = 0, runtimeNotes = 0;
    QObject::connect(shape.get(), &NotifierBase::changed, shape.get(), [&] { ++shapeNotes; });
    QObject::connect(quiet.get(), &NotifierBase::changed, quiet.get(), [&] { ++runtimeNotes; });
    std::vector<double> perEvent;
    // Room for all samples up front, so the vector never reallocates during the run.
    perEvent.reserve(kTrafficEvents);
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= kTrafficEvents; ++i) {
        // The totals keep rising, so no event equals the one before. Event 3 carries 3,000 and
        // 9,000 against 2,000 and 6,000, the same steps of 1,000 and 3,000 as its neighbours.
        const VpnStats stats = VpnStats::sample(i * 1000LL, i * 3000LL, (i - 1) * 1000LL, (i - 1) * 3000LL);
        // Taken after the sample is made, so the time covers building the VpnStatus and the call,
        // but not the statistics.
        const qint64 t0 = clock.nsecsElapsed();
        quiet->_onStatus(VpnStatus{VpnState::connected, stats, std::nullopt});
        perEvent.push_back(static_cast<double>(clock.nsecsElapsed() - t0) / 1e3);
    }
    quiet->dispose();
    std::printf("%d traffic-only status events (us per _onStatus)   median     p99     max\n",
                kTrafficEvents);
    std::printf("  _onStatus                                  %8.2f %7.2f %7.2f   (goal: under 20)\n",
                at(perEvent, 0.5), at(perEvent, 0.99), at(perEvent, 1.0));
    std::printf("  records published %d, shape notifications %d   (goal: 0)\n", runtimeNotes, shapeNotes);
    // The internet check that the first connected event began holds the controller until its
    // settle wait ends and it sees the controller disposed; the process waits for that.
    const std::weak_ptr<VpnController> quietHeld = quiet;
    // The strong pointers held here are let go, so that quietHeld can expire once the controller's
    // own pending work is done.
    shape.reset();
    quiet.reset();
    auto released = until([&] { return quietHeld.expired(); }, 10s);
    // Only a message: the measurements are already printed, and the run still ends with 0.
    if (!co_await released) std::fprintf(stderr, "the disposed controller is still held\n");
    co_return 0;
}

// Tests by really connecting and closing again at once, since a socket file may exist before
// anyone listens on it. Every probe is thus a short connection that the service sees.
bool serviceAnswers(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Cuts the path to the size of sun_path and always ends it with a zero byte.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    // Checked before anything is created, so leaving with 2 needs no tidying up.
    for (const char* needed : {"harlix-service", "singbox-standin"})
        if (!fs::exists(here / needed)) {
            std::fprintf(stderr, "build %s beside this program\n", needed);
            return 2;
        }
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/harlix-vpn-controller-bench-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    const fs::path install = root / "install";
    fs::create_directories(install);
    // Sets the mode outright, whatever the umask made of it: others can read and enter the
    // directory, but only the owner can write.
    fs::permissions(install, fs::perms(0755));
    fs::copy_file(here / "harlix-service", install / "harlix-service");
    fs::copy_file(here / "singbox-standin", install / "sing-box");
    // These directories back the variables set next. They are set before the fork, so the service
    // inherits them, and before Qt starts in this process.
    for (const char* sub : {"roaming", "config", "xdg"}) fs::create_directories(root / sub);
    ::setenv("APPDATA", (root / "roaming").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    const std::string pipe = (root / "pipe").string();

    // Forked before the QCoreApplication exists, so the child carries no Qt state into its few
    // steps before execl.
    const pid_t service = ::fork();
    if (service == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setenv("HARLIX_PIPE", pipe.c_str(), 1);
        ::setenv("ProgramData", (root / "data").c_str(), 1);
        const std::string program = (install / "harlix-service").string();
        ::execl(program.c_str(), program.c_str(), "debug", nullptr);
        ::_exit(127);
    }
    // Up to 2,000 probes with 5 ms between them, so about 10 seconds at most; the loop ends as
    // soon as the service accepts a connection.
    for (int i = 0; i < 2000 && !serviceAnswers(pipe); ++i) ::usleep(5000);

    QCoreApplication app(argc, argv);
    // Stays 1 unless measure() comes to its end and stores its own result.
    int code = 1;
    // Runs once app.exec() is turning the event loop, which the waits need. A quit() called before
    // exec() would have no effect.
    QTimer::singleShot(0, [&] {
        // Takes the root and the result as parameters instead of capturing them: parameters are
        // kept in the coroutine's frame, while captures would go with the closure, which ends at
        // the first suspension.
        auto running = [](fs::path r, int* result) -> QCoro::Task<void> {
            auto measuring = measure(r);
            *result = co_await measuring;
            QCoreApplication::quit();
        };
        // The returned task is dropped, but a QCoro coroutine runs on without it. `code` belongs
        // to main, which stays in exec() until quit() is called.
        running(root, &code);
    });
    app.exec();
    ::kill(service, SIGTERM);
    ::waitpid(service, nullptr, 0);
    // Comes after the service has been waited for, so it no longer writes into the tree while it
    // is being removed.
    fs::remove_all(root);
    return code;
}
