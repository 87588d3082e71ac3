#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "core/async_result.h"
#include "core/state/notifier.h"
#include "features/speed/speed_state.h"
#include "features/vpn/vpn_runtime.h"
#include "vpn_core/measure/speed_test.h"
#include "vpn_core/runtime/proxy_mode_info.h"

namespace harlix {

class AppStorage;

// Why a test may not start now, as a message key: a connection on its way up or down, or a
// latency sweep of the server list (or a warm-probe bulk download) under way.
std::optional<QString> speedBlocker(const VpnRuntime& runtime, bool sweepBusy);

// Everything the controller works with, handed in by its provider (or by a test).
struct SpeedControllerParts {
    std::shared_ptr<AppStorage> storage;
    // The connection controller's published record; the controller follows every change.
    std::shared_ptr<Notifier<VpnRuntime>> vpn;
    // True while the connect list's sweep runner runs a sweep body.
    std::function<bool()> sweepRunning;
    std::function<int()> bulkInFlight;                            // default: the warm probe's
    std::function<std::optional<ProxyModeInfo>()> proxyModeInfo;  // default: the proxy-mode core's
    // Makes the test of one run; default: the real speed test with its own limits.
    std::function<std::shared_ptr<SpeedTest>(QString route, std::function<bool()> abortTest)> makeTest;
};

// Runs the speed test and keeps the last five results: decides whether a test may start and
// which route it takes, publishes its progress, stops it quietly when the connection changes and
// with "speedPingAborted" when a latency sweep begins, and stores the history and the note flag.
class SpeedController final : public Notifier<SpeedState>,
                              public std::enable_shared_from_this<SpeedController> {
public:
    static constexpr const char* kHistoryKey = "tolmar_speed_history";
    static constexpr const char* kNoteKey = "tolmar_speed_note";

    // Publishes the initial state, starts the load and follows the connection.
    static std::shared_ptr<SpeedController> create(SpeedControllerParts parts);

    // One test; nothing unless idle or done and nothing blocks it. Ends when the test has ended.
    QCoro::Task<void> start();
    void cancel();
    QCoro::Task<void> acceptNote();
    void dispose() override;

    bool sweepBusy() const;
    // Completes once the stored history and note have been read (or failed to).
    QCoro::Task<void> loaded();

    // The connection a running test belongs to: none unless connected and not DNS-only, then the
    // link ("" for a best-of connection).
    static std::optional<QString> _runtimeKey(const VpnRuntime& runtime);
    bool _sweepStarted() const { return parts_.sweepRunning && parts_.sweepRunning(); }

private:
    explicit SpeedController(SpeedControllerParts parts);

    void _onRuntime(const VpnRuntime& runtime);
    void _onProgress(const std::shared_ptr<SpeedTest>& sender, const SpeedProgress& p);
    void _finishError(std::optional<QString> key);
    QCoro::Task<void> _save(std::vector<SpeedRecord> history);
    QCoro::Task<void> _load();

    SpeedControllerParts parts_;
    std::optional<QString> startKey_;
    std::shared_ptr<SpeedTest> running_;
    bool cancelled_ = false;
    AsyncResult<bool> loaded_;
};

}  // namespace harlix
