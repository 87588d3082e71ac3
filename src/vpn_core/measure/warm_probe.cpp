/*
 * Times small requests over one connection and judges whether a bulk download keeps flowing. run()
 * and stallCheck() hand a coroutine to onProbeThread, while link() and ProbeLink::rtt() work where
 * they are called. runHere opens a connection, sends a warm-up request, takes the timed samples
 * and last makes the optional bulk check, all on that one connection. Probes on different threads
 * share the in-flight counter: a bulk check raises it, and samples elsewhere pause until it falls
 * back to zero.
 */
#include "vpn_core/measure/warm_probe.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/builtin_values.h"
#include "vpn_core/measure/probe_link.h"
#include "vpn_core/measure/warm_probe_conn.h"
#include "vpn_core/measure/warm_probe_thread.h"

namespace harlix {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kOpenBudget{8000};
constexpr milliseconds kRttBudget{4000};
// The bulk check gets at least this long however little budget is left, so run() may outlast its
// budget: with 800 ms left the window is still 3500 ms.
constexpr milliseconds kBulkWindowFloor{3500};

// Probes run on threads of their own (see runHere), the speed test on the app's thread.
std::atomic<int>& inFlight() {
    static std::atomic<int> count{0};
    return count;
}

// Closes the connection on every way out of a probe.
struct Closing {
    std::shared_ptr<WarmProbe::_Conn> conn;
    ~Closing() {
        if (conn) conn->close();
    }
};

}  // namespace

int WarmProbe::bulkInFlight() { return inFlight().load(); }

QString WarmProbe::endpointHost() {
    return BuiltinValues::instance().speedTestHost().value_or(QStringLiteral("speed.cloudflare.com"));
}

QString WarmProbe::_stalled(qint64 bytes) {
    return QStringLiteral("stalled after ") +
           QString::number(std::llround(static_cast<double>(bytes) / 1024.0)) + QStringLiteral(" KB");
}

// Samples {40, 42, 45, 90} give 40. With six samples whose middle two are 41 and 44 the mean is
// 42.5, which rounds to 43. With no samples the warm-up time stands in.
int WarmProbe::_value(const std::vector<int>& samples, int warmupMs) {
    if (samples.empty()) return warmupMs;
    std::vector<int> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.size() < 5) return sorted.front();
    const std::size_t mid = sorted.size() / 2;
    if (sorted.size() % 2 == 1) return sorted[mid];
    return static_cast<int>(std::lround((sorted[mid - 1] + sorted[mid]) / 2.0));
}

namespace {

// WarmProbe::run on the probe's thread; the cancel test is asked on the caller's.
QCoro::Task<PingResult> runHere(milliseconds budget, std::shared_ptr<CancelQuestion> cancel, QString proxy,
                                bool checkBulk, int samples) {
    using _Conn = WarmProbe::_Conn;
    QElapsedTimer stopwatch;
    stopwatch.start();
    // Goes negative once the budget is spent, so callers test against zero.
    const auto remaining = [&] { return budget - milliseconds(stopwatch.elapsed()); };

    auto opening = _Conn::open(std::move(proxy), budget);
    _Conn::Opened opened = co_await opening;
    if (opened.error)
        co_return PingResult::failed(opened.error->timedOut ? QStringLiteral("i/o timeout")
                                                            : opened.error->text);
    const Closing closing{opened.conn};
    _Conn& conn = *opened.conn;

    // Each sample's cancel question goes out as the request before it starts, and its answer is
    // there when that request is done: waiting for the caller's thread, which answers for every
    // probe of a sweep, was a good part of a fast probe's time.
    QFuture<bool> question = samples > 0 ? cancel->post(cancel) : QFuture<bool>();
    auto warming = conn.get(remaining());
    const _Conn::Got warm = co_await warming;
    if (warm.error) co_return PingResult::failed(*warm.error);

    std::vector<int> taken;
    for (int i = 0; i < samples; ++i) {
        // A cancel or a spent budget ends only the sampling; the samples taken so far, or the
        // warm-up time, still give a result.
        auto asking = CancelQuestion::answer(question);
        if (co_await asking || remaining().count() <= 0) break;
        // A bulk download of another probe would inflate the delay measured here, so the sample
        // waits for it, though not beyond the budget.
        while (WarmProbe::bulkInFlight() > 0 && remaining().count() > 0) {  // _quietLink
            auto pause = QCoro::sleepFor(milliseconds(15));
            co_await pause;
        }
        // The last sample posts no question, since nothing would read the answer.
        if (i + 1 < samples) question = cancel->post(cancel);
        auto getting = conn.get(remaining());
        const _Conn::Got got = co_await getting;
        if (got.error) {
            // A failed request fails the probe only while there is no sample; later it just ends
            // the sampling.
            if (taken.empty()) co_return PingResult::failed(*got.error);
            break;
        }
        taken.push_back(got.ms);
    }
    const int value = WarmProbe::_value(taken, warm.ms);

    bool bulkWanted = checkBulk;
    if (bulkWanted) {
        auto asking = cancel->ask(cancel);
        bulkWanted = !co_await asking;
    }
    if (bulkWanted) {
        // The window is fixed once and used twice, for the wait on other downloads and then in
        // full for this one.
        const milliseconds window = std::max(remaining(), kBulkWindowFloor);
        QElapsedTimer waited;
        waited.start();
        while (WarmProbe::bulkInFlight() >= 1 && waited.elapsed() < window.count()) {
            auto pause = QCoro::sleepFor(milliseconds(20));
            co_await pause;
        }
        ++inFlight();
        auto checking = conn.bulk(QStringLiteral("/__down?bytes=131072"), 131072, window);
        const std::optional<QString> verdict = co_await checking;
        // Lowered before the verdict is looked at, so both ways out leave the counter balanced.
        --inFlight();
        if (verdict) co_return PingResult::failed(*verdict);
    }
    // Elapsed times are whole milliseconds, so a reply within the first one reads 0 and is
    // reported as 1.
    co_return PingResult::ok(std::max(value, 1));
}

QCoro::Task<std::optional<QString>> stallCheckHere(QString proxy) {
    auto opening = WarmProbe::_Conn::open(std::move(proxy), kOpenBudget);
    WarmProbe::_Conn::Opened opened = co_await opening;
    // A connection that cannot be opened says nothing about stalling, hence no verdict.
    if (opened.error) co_return std::nullopt;
    const Closing closing{opened.conn};
    auto checking = opened.conn->bulk(QStringLiteral("/__down?bytes=262144"), 262144, kOpenBudget, true);
    co_return co_await checking;
}

}  // namespace

QCoro::Task<PingResult> WarmProbe::run(milliseconds budget, std::function<bool()> cancelled, QString proxy,
                                       bool checkBulk, int samples) {
    return onProbeThread<PingResult>(
        [budget, proxy = std::move(proxy), checkBulk, samples](std::shared_ptr<CancelQuestion> cancel) {
            return runHere(budget, std::move(cancel), proxy, checkBulk, samples);
        },
        std::move(cancelled));
}

QCoro::Task<std::optional<QString>> WarmProbe::stallCheck(QString proxy) {
    return onProbeThread<std::optional<QString>>(
        [proxy = std::move(proxy)](std::shared_ptr<CancelQuestion>) { return stallCheckHere(proxy); }, {});
}

QCoro::Task<ProbeLinkResult> WarmProbe::link(QString proxy) {
    auto opening = _Conn::open(std::move(proxy), kOpenBudget);
    _Conn::Opened opened = co_await opening;
    if (opened.error) co_return ProbeLinkResult{nullptr, std::move(opened.error)};
    // Nothing closes the connection here: the link takes it over and keeps it open between calls.
    co_return ProbeLinkResult{std::make_shared<ProbeLink>(std::move(opened.conn)), std::nullopt};
}

QCoro::Task<std::optional<int>> ProbeLink::rtt() {
    // This copy keeps the connection alive if the link is destroyed while the request is waiting.
    auto conn = conn_;
    auto getting = conn->get(kRttBudget);
    const WarmProbe::_Conn::Got got = co_await getting;
    if (got.error) co_return std::nullopt;
    co_return got.ms;
}

// abort() rather than close(), because it also records an error and wakes a request that is still
// waiting.
void ProbeLink::close() { conn_->abort(); }

}  // namespace harlix
