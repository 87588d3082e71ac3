// Proxy mode's own overhead: from start() to the connected event, and from stop() to the desktop's
// proxy settings given back, over 20 runs with the stand-in engine as sing-box and the real GNOME
// settings (keyfile backend in a temporary folder). Build singbox-standin beside this program.
#include "core/system_proxy/system_proxy.h"
#include "data/models/json.h"
#include "vpn_core/runtime/proxy_mode_core.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;
using namespace harlix;

namespace {

constexpr int kRuns = 20;

Json document() {
    return Json{
        {"log", {{"level", "info"}}},
        {"inbounds", Json::array({{{"type", "tun"}, {"tag", "tun-in"}}})},
        {"outbounds", Json::array({{{"type", "direct"}, {"tag", "direct"}},
                                   {{"type", "urltest"}, {"tag", "proxy"}, {"outbounds", {"direct"}}}})}};
}

double at(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5)];
}

// Runs the whole series and yields 0, or 1 at the first run that does not come up. The paths are
// taken by value so that the coroutine's frame owns them across its suspensions.
QCoro::Task<int> measure(fs::path root, fs::path engine) {
    ProxyModePlatform platform;
    platform.systemProxy = SystemProxy::forPlatform();
    const QString program = QString::fromStdString(engine.string());
    platform.resolveSingbox = [program]() -> std::optional<QString> { return program; };
    platform.appDataFolder = QString::fromStdString((root / "roaming" / "Harlix").string());
    platform.tempFolder = QString::fromStdString((root / "tmp").string());
    ProxyModeCore core(platform);
    // Awaited before the first run, so that this work is not counted as part of the first start.
    auto recovering = core.recovered();
    co_await recovering;

    QObject context;
    std::optional<VpnState> last;
    auto events = core.status().listen(&context, [&](const VpnStatus& event) { last = event.state; });
    std::vector<double> up, down;
    const QString config = dumpJson(document());
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        auto starting = core.start(config);
        co_await starting;
        // The connected event is published from inside start(); its delivery follows at once.
        if (!ProxyModeCore::info().value() || !ProxyModeCore::info().value()->systemProxySet) {
            std::fprintf(stderr, "run %d did not come up with the desktop's proxy set\n", run);
            co_return 1;
        }
        // Nanoseconds divided by 1e6 keep the fraction: 41,300,000 ns is stored as 41.3 ms. The
        // clock is then restarted, so the stop is timed on its own.
        up.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        auto stopping = core.stop();
        co_await stopping;
        down.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("proxy mode, %d runs (ms)      median     p90     max\n", kRuns);
    std::printf("  start to connected      %8.1f %7.1f %7.1f   (goal: median under 400)\n", at(up, 0.5),
                at(up, 0.9), at(up, 1.0));
    std::printf("  stop to restored        %8.1f %7.1f %7.1f   (goal: median under 100)\n", at(down, 0.5),
                at(down, 0.9), at(down, 1.0));
    co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Found through the running program's own path, so the current directory does not matter.
    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    if (!fs::exists(here / "singbox-standin")) {
        std::fprintf(stderr, "build singbox-standin beside this program\n");
        return 2;
    }
    // A writable array is needed, as mkdtemp() replaces the X characters in place.
    char pattern[] = "/tmp/harlix-proxy-bench-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    fs::create_directories(root / "config");
    fs::create_directories(root / "bin");
    fs::copy_file(here / "singbox-standin", root / "bin" / "sing-box");
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);

    // Both variables are set before this point so that whatever reads the desktop's settings
    // later, in this process or in a child, uses the temporary folder.
    QCoreApplication app(argc, argv);
    int code = 1;
    // Runs once app.exec() has started the loop; a quit() called before that would have no effect.
    QTimer::singleShot(0, [&] {
        // The values are passed as parameters, which are copied into the coroutine's frame.
        // Captures would live in the lambda object, which is gone once the timer's callback
        // returns, while the coroutine is still suspended. result points to code, which outlives
        // the loop.
        auto running = [](fs::path r, fs::path e, int* result) -> QCoro::Task<void> {
            auto measuring = measure(r, e);
            *result = co_await measuring;
            QCoreApplication::quit();
        };
        running(root, root / "bin" / "sing-box", &code);
    });
    app.exec();
    fs::remove_all(root);
    return code;
}
