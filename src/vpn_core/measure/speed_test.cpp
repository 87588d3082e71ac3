/*
 * Runs a speed test over one route: it lets other bulk traffic finish, times round trips on one
 * link, then downloads and uploads over several parallel links, reporting progress through a
 * callback. The coroutines share two things, the list of open links and the halt reason. Setting
 * the reason goes with closing the links, and the coroutines look at it after their waits to end
 * early. Each coroutine holds a shared pointer to the test while suspended, so the object must be
 * owned by one.
 */
#include "vpn_core/measure/speed_test.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "vpn_core/measure/probe_link.h"
#include "vpn_core/measure/warm_probe.h"
#include "vpn_core/measure/warm_probe_conn.h"

namespace harlix {

namespace {

using std::chrono::milliseconds;

constexpr int kLatencySamples = 5;
constexpr qint64 kMinDownloadRequest = 262'144;
constexpr qint64 kMinUploadRequest = 131'072;
// Bounds for the upload request size, which follows the measured speed between 128 KiB and 2 MiB.
constexpr qint64 kMaxUploadRequest = 2'097'152;

double secondsOf(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e9; }

SpeedProgress event(SpeedPhase phase, double mbps, double progress, std::optional<int> ping = {},
                    std::optional<int> jitter = {}, std::optional<double> down = {},
                    std::optional<SpeedStability> stability = {}) {
    return SpeedProgress{phase, mbps, progress, ping, jitter, down, stability};
}

// Sets only the error half of the outcome; a completed run sets only the result half.
SpeedOutcome failed(QString text) { return SpeedOutcome{std::nullopt, SpeedTestError{std::move(text)}}; }

}  // namespace

QString speedPhaseText(SpeedPhase phase) {
    switch (phase) {
        case SpeedPhase::idle:
            return QStringLiteral("SpeedPhase.idle");
        case SpeedPhase::preparing:
            return QStringLiteral("SpeedPhase.preparing");
        case SpeedPhase::latency:
            return QStringLiteral("SpeedPhase.latency");
        case SpeedPhase::download:
            return QStringLiteral("SpeedPhase.download");
        case SpeedPhase::upload:
            return QStringLiteral("SpeedPhase.upload");
        case SpeedPhase::done:
            return QStringLiteral("SpeedPhase.done");
    }
    return QString();
}

SpeedTest::SpeedTest(QString route, std::function<bool()> abortTest, SpeedLimits limits)
    : route_(std::move(route)), abortTest_(std::move(abortTest)), limits_(limits) {}

// The median, taken on a sorted copy because _jitter needs the samples in the order they were
// measured. With an even count the two middle values are averaged: 20 and 23 give 21.5, rounded to
// 22.
int SpeedTest::_latency(std::vector<int> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const std::size_t mid = samples.size() / 2;
    if (samples.size() % 2 == 1) return samples[mid];
    return static_cast<int>(std::lround((samples[mid - 1] + samples[mid]) / 2.0));
}

// Mean step between neighbouring samples: 20, 24, 21 has steps of 4 and 3, so 3.5, rounded to 4.
int SpeedTest::_jitter(const std::vector<int>& samples) {
    if (samples.size() < 2) return 0;
    double sum = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) sum += std::abs(samples[i] - samples[i - 1]);
    return static_cast<int>(std::lround(sum / static_cast<double>(samples.size() - 1)));
}

void SpeedTest::_abortAll() {
    // A copy: aborting wakes waits that may drop links from the list.
    const auto links = open_;
    for (const auto& link : links) link->close();
}

void SpeedTest::_drop(const std::shared_ptr<ProbeLink>& link) {
    open_.erase(std::remove(open_.begin(), open_.end(), link), open_.end());
}

// More than a query: the first time abortTest_ says yes, this records the reason and closes every
// open link. From then on halt_ answers alone, and the first reason stays.
bool SpeedTest::_halted() {
    if (halt_) return true;
    if (abortTest_ && abortTest_()) {
        halt_ = QStringLiteral("aborted");
        _abortAll();
        return true;
    }
    return false;
}

void SpeedTest::cancel() {
    if (!halt_) halt_ = QStringLiteral("cancelled");
    _abortAll();
}

QCoro::Task<std::shared_ptr<ProbeLink>> SpeedTest::_link() {
    auto self = shared_from_this();
    auto opening = WarmProbe::link(route_);
    const ProbeLinkResult opened = co_await opening;
    if (!opened.link) co_return std::shared_ptr<ProbeLink>();
    // A halt during the opening closed only the links already in open_, so this one must be closed
    // here. Callers get null both for this and for a failed opening.
    if (halt_) {
        opened.link->close();
        co_return std::shared_ptr<ProbeLink>();
    }
    open_.push_back(opened.link);
    co_return opened.link;
}

QCoro::Task<SpeedOutcome> SpeedTest::run(std::function<void(const SpeedProgress&)> onProgress) {
    auto self = shared_from_this();
    // Every way out leaves no link open.
    struct Closing {
        SpeedTest* test;
        // Runs before self is released, as it is declared later, so the test still exists here.
        ~Closing() {
            test->_abortAll();
            test->open_.clear();
        }
    } const closing{this};

    onProgress(event(SpeedPhase::preparing, 0, 0));
    QElapsedTimer waited;
    waited.start();
    // Goes ahead once bulkWait has run out, even if bulk traffic is still in flight.
    while (WarmProbe::bulkInFlight() >= 1 && waited.elapsed() < limits_.bulkWait.count()) {
        auto pause = QCoro::sleepFor(milliseconds(50));
        co_await pause;
    }

    auto opening = _link();
    const std::shared_ptr<ProbeLink> link = co_await opening;
    // Asked before the null check, so that a halted run reports its reason and not "unreachable".
    if (_halted()) co_return failed(*halt_);
    if (!link) co_return failed(QStringLiteral("unreachable"));

    onProgress(event(SpeedPhase::latency, 0, 0));
    // This first round trip must succeed, but its time is left out of the samples.
    auto warming = link->rtt();
    if (!co_await warming) {
        if (_halted()) co_return failed(*halt_);
        co_return failed(QStringLiteral("unreachable"));
    }
    std::vector<int> samples;
    for (int n = 1; n <= kLatencySamples; ++n) {
        if (_halted()) break;
        auto timing = link->rtt();
        const std::optional<int> ms = co_await timing;
        // A failed probe ends the sampling, and the samples taken so far are still used; only an
        // empty set fails the run.
        if (!ms) break;
        samples.push_back(std::max(*ms, 1));
        onProgress(event(SpeedPhase::latency, 0, static_cast<double>(n) / kLatencySamples));
    }
    if (_halted()) co_return failed(*halt_);
    link->close();
    _drop(link);
    if (samples.empty()) co_return failed(QStringLiteral("unreachable"));
    const int latency = _latency(samples);
    const int jitter = _jitter(samples);

    auto downloading = _transfer(Direction::download, latency, jitter, onProgress);
    const std::optional<Transfer> down = co_await downloading;
    // _transfer returns nothing only when halted, so halt_ is set here. A phase that moved no
    // bytes returns an empty Transfer, and the run goes on.
    if (!down) co_return failed(*halt_);

    // The upload phase knows nothing of the download, so its events get the download's figures
    // added here. The captured references hold because this frame waits until the upload is over.
    auto uploading = _transfer(Direction::upload, latency, jitter, [&](const SpeedProgress& p) {
        SpeedProgress passed = p;
        passed.downMbps = down->mbps;
        passed.stability = down->stability;
        onProgress(passed);
    });
    const std::optional<Transfer> up = co_await uploading;
    if (!up) co_return failed(*halt_);

    // The closing event shows the download speed as its current speed, 0 if there is none; the
    // upload speed is handed over in the outcome.
    onProgress(
        event(SpeedPhase::done, down->mbps.value_or(0), 1, latency, jitter, down->mbps, down->stability));
    co_return SpeedOutcome{SpeedResult{latency, jitter, down->mbps, up->mbps}, std::nullopt};
}

QCoro::Task<std::optional<SpeedTest::Transfer>> SpeedTest::_transfer(
    Direction direction, int latency, int jitter, std::function<void(const SpeedProgress&)> onProgress) {
    auto self = shared_from_this();
    const bool downloading = direction == Direction::download;
    const SpeedPhase phase = downloading ? SpeedPhase::download : SpeedPhase::upload;
    const qint64 cap = downloading ? limits_.downloadCap : limits_.uploadCap;
    const milliseconds window = downloading ? limits_.downloadWindow : limits_.uploadWindow;
    const double windowSeconds = static_cast<double>(window.count()) / 1000.0;
    onProgress(event(phase, 0, 0, latency, jitter));

    std::vector<QCoro::Task<std::shared_ptr<ProbeLink>>> openings;
    // A QCoro task starts when it is created, so the links open side by side and the loop below
    // only collects them. Those that fail are skipped, and the phase runs on the rest.
    for (int i = 0; i < limits_.links; ++i) openings.push_back(_link());
    std::vector<std::shared_ptr<ProbeLink>> links;
    for (auto& opening : openings)
        if (std::shared_ptr<ProbeLink> link = co_await opening) links.push_back(std::move(link));
    if (_halted()) co_return std::nullopt;
    if (links.empty()) co_return Transfer{};

    // Three totals: bytes promised to requests, bytes that count for the rate, and bytes moved at
    // all. Downloads raise the last two together; an upload is counted only after its whole post
    // succeeds.
    qint64 reserved = 0;
    qint64 counted = 0;
    qint64 flowed = 0;
    SpeedMeter meter;
    QElapsedTimer stopwatch;
    const auto reserve = [&](qint64 n) {
        // Keeps all links together within the cap: with 900,000 of 1,000,000 reserved, asking for
        // 262,144 grants 100,000, and the next call grants 0. A failed request does not give its
        // share back.
        const qint64 grant = std::min(n, cap - reserved);
        if (grant > 0) reserved += grant;
        return grant;
    };
    const auto stop = [&, this] {
        return _halted() || stopwatch.elapsed() >= window.count() || flowed >= cap;
    };
    const auto abortPhase = [&] {
        for (const auto& link : links) link->close();
    };

    // Declared after the state its handler refers to, so it is destroyed first. The 200 ms
    // interval is the tick length speedStability counts in.
    QTimer tick;
    tick.setInterval(200);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&, this] {
        const double seconds = secondsOf(stopwatch);
        const double current = meter.tick(seconds, flowed, counted);
        const double progress = SpeedMeter::progress(seconds, windowSeconds, flowed, cap);
        onProgress(event(phase, current, progress, latency, jitter, std::nullopt,
                         downloading ? speedStability(meter.deltas()) : std::nullopt));
        // Closing the links from the timer ends the phase on time even while the workers are
        // waiting for data.
        if (_halted() || stopwatch.elapsed() >= window.count() || flowed >= cap) abortPhase();
    });

    // The captures live in the lambda object, not in the coroutine's frame, so both worker lambdas
    // must outlive the tasks made from them. The link is taken by value and so lives in the frame.
    const auto downloadWork = [&](std::shared_ptr<ProbeLink> link) -> QCoro::Task<void> {
        const qint64 ask = std::max(limits_.downloadCap / 8, kMinDownloadRequest);
        while (!stop()) {
            const qint64 grant = reserve(ask);
            if (grant <= 0) break;
            auto draining = link->conn().drain(
                QStringLiteral("/__down?bytes=") + QString::number(grant),
                [&](qint64 n) {
                    counted += n;
                    flowed += n;
                },
                stop);
            if (!co_await draining) break;
        }
    };
    const auto uploadWork = [&](std::shared_ptr<ProbeLink> link) -> QCoro::Task<void> {
        qint64 size = kMinUploadRequest;
        while (!stop()) {
            const qint64 grant = reserve(size);
            if (grant < 1) break;
            qint64 sent = 0;
            QElapsedTimer took;
            took.start();
            auto posting = link->conn().post(
                grant,
                [&](qint64 n) {
                    flowed += n;
                    sent += n;
                },
                stop);
            if (!co_await posting) break;
            counted += sent;
            // Aims the next request at half a second of data: 131,072 bytes in 0.1 s lead to
            // 655,360. The 0.05 s floor keeps a very quick post from inflating the estimate.
            const double seconds = std::max(static_cast<double>(took.nsecsElapsed()) / 1e9, 0.05);
            size = std::clamp<qint64>(std::llround(static_cast<double>(sent) / seconds / 2.0),
                                      kMinUploadRequest, kMaxUploadRequest);
        }
    };

    // Must run before the workers are created, since they start at once and their first stop()
    // reads the stopwatch.
    stopwatch.start();
    tick.start();
    std::vector<QCoro::Task<void>> work;
    for (const auto& link : links) work.push_back(downloading ? downloadWork(link) : uploadWork(link));
    for (auto& w : work) co_await w;
    // Stopped first, so no further tick reports once the workers are done.
    tick.stop();
    abortPhase();
    for (const auto& link : links) _drop(link);
    if (halt_) co_return std::nullopt;

    const double seconds = secondsOf(stopwatch);
    if (flowed == 0) co_return Transfer{};
    co_return Transfer{flowed, meter.rate(counted, flowed, seconds),
                       downloading ? speedStability(meter.deltas()) : std::nullopt};
}

}  // namespace harlix
