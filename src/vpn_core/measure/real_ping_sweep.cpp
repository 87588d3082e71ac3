#include "vpn_core/measure/real_ping.h"

#include <QCoro/QCoroTimer>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <utility>

#include "vpn_core/measure/host_lookup.h"
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/measure/tcping.h"
#include "vpn_core/parse/config_parser.h"

namespace harlix {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPrecheckStep{2500};

struct StallRecord {
    Clock::time_point at;
    std::optional<QString> cause;  // none: the check found no stall
};

struct SweepMemory {
    QHash<QString, Clock::time_point> failedAt;
    QHash<QString, StallRecord> stallCache;
    std::chrono::milliseconds failBackoff{120000};
    std::chrono::milliseconds stallTtl{300000};
};

SweepMemory& memory() {
    static SweepMemory m;
    return m;
}

// The value of a task, or none when `limit` passes first (the task then goes on unheard).
template <typename T>
struct Raced {
    std::optional<T> value;
    std::exception_ptr failure;
};

template <typename T>
QCoro::Task<void> relay(QCoro::Task<T> task, std::shared_ptr<Raced<T>> slot, CompletionSignal done) {
    try {
        slot->value = co_await task;
    } catch (...) {
        slot->failure = std::current_exception();
    }
    done.complete();
}

// Waits for `task` until it ends, `limit` passes, or `stop` completes; none unless it ended.
template <typename T>
QCoro::Task<std::optional<T>> firstOf(QCoro::Task<T> task, std::optional<std::chrono::milliseconds> limit,
                                      std::optional<CompletionSignal> stop) {
    auto slot = std::make_shared<Raced<T>>();
    CompletionSignal done;
    relay<T>(std::move(task), slot, done);  // runs on by itself
    if (!done.isCompleted()) {
        int listener = -1;
        if (stop) listener = stop->onComplete([done]() mutable { done.complete(); });
        auto waiting = done.wait(limit);
        co_await waiting;
        if (stop) stop->removeListener(listener);
    }
    if (slot->failure) std::rethrow_exception(slot->failure);
    co_return std::move(slot->value);
}

struct Pass {
    std::vector<int> indices;
    std::size_t cursor = 0;
    std::vector<int> next;
    int number = 1;
    std::function<int(int)> attemptsFor;
    RealPing::OnResult onFinal;
    RealPing::Probe probe;
    std::function<bool()> stopped;
};

// Gives the loop a turn after a step that ended without waiting (a connect to a nearby server
// can), so that a run of such steps does not hold the loop for a whole list.
QCoro::Task<void> turnAfter(bool atOnce) {
    if (!atOnce) co_return;
    auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await turn;
}

QCoro::Task<void> passWorker(std::shared_ptr<Pass> pass) {
    for (;;) {
        if (pass->stopped() || pass->cursor >= pass->indices.size()) co_return;
        const int index = pass->indices[pass->cursor++];
        auto probing = pass->probe(index);
        const bool atOnce = probing.isReady();
        const std::optional<int> value = co_await probing;
        auto turning = turnAfter(atOnce);
        co_await turning;
        if (pass->stopped()) co_return;
        if (!value && pass->number < pass->attemptsFor(index))
            pass->next.push_back(index);
        else
            pass->onFinal(index, value);
    }
}

struct StallPhase {
    QStringList links;
    std::vector<int> indices;
    std::size_t cursor = 0;
    RealPing::OnStall onStall;
    std::function<bool()> stopped;
};

QCoro::Task<void> stallWorker(std::shared_ptr<StallPhase> phase) {
    while (!phase->stopped() && phase->cursor < phase->indices.size()) {
        const int index = phase->indices[phase->cursor++];
        const QString link = phase->links.at(index);
        std::optional<QString> verdict;
        const auto kept = memory().stallCache.constFind(link);
        if (kept != memory().stallCache.constEnd() && Clock::now() - kept->at < memory().stallTtl) {
            verdict = kept->cause;
        } else {
            auto checking = PingService::stallCheck(index);
            verdict = co_await checking;
            if (phase->stopped()) co_return;
            memory().stallCache.insert(link, StallRecord{Clock::now(), verdict});
        }
        if (verdict && !phase->stopped() && phase->onStall) phase->onStall(index, *verdict);
    }
}

QCoro::Task<void> stallPhase(QStringList links, std::shared_ptr<RealPing::Delays> results,
                             RealPing::OnStall onStall, std::function<bool()> stopped) {
    auto phase = std::make_shared<StallPhase>();
    phase->links = links;
    phase->onStall = std::move(onStall);
    phase->stopped = std::move(stopped);
    for (int i = 0; i < static_cast<int>(results->size()); ++i)
        if ((*results)[static_cast<std::size_t>(i)] && PingService::canStallCheck(i))
            phase->indices.push_back(i);
    // Equal results keep the links' order.
    std::stable_sort(phase->indices.begin(), phase->indices.end(), [&results](int a, int b) {
        return *(*results)[static_cast<std::size_t>(a)] < *(*results)[static_cast<std::size_t>(b)];
    });
    if (phase->indices.size() > static_cast<std::size_t>(RealPing::kStallChecks))
        phase->indices.resize(static_cast<std::size_t>(RealPing::kStallChecks));
    auto first = stallWorker(phase);
    auto second = stallWorker(phase);
    co_await first;
    co_await second;
}

QCoro::Task<void> handshakeWorker(QStringList links, PingCancelToken token,
                                  std::shared_ptr<std::size_t> cursor,
                                  std::shared_ptr<RealPing::Delays> results, RealPing::OnResult onResult) {
    while (!token.isCancelled()) {
        if (*cursor >= static_cast<std::size_t>(links.size())) co_return;
        const std::size_t index = (*cursor)++;
        auto probing =
            RealPing::_raceCancel(RealPing::pingConfig(links.at(static_cast<qsizetype>(index))), token);
        const bool atOnce = probing.isReady();
        const std::optional<int> value = co_await probing;
        auto turning = turnAfter(atOnce);
        co_await turning;
        if (token.isCancelled()) co_return;
        (*results)[index] = value;
        if (onResult) onResult(static_cast<int>(index), value);
    }
}

// The engine's start for a sweep, and the pre-checks made while it runs: the engine takes tens
// of milliseconds to come up, in which the first attempts' pre-checks need nothing from it.
struct SweepStart {
    enum Check : signed char { unknown, checking, notApplicable, reachable, refused };

    explicit SweepStart(QStringList l)
        : links(std::move(l)), checks(static_cast<std::size_t>(links.size())) {}

    QStringList links;
    std::vector<Check> checks;  // for each link's first attempt; a retry checks again
    std::map<int, CompletionSignal> inFlight;
    std::size_t ahead = 0;     // the next link to pre-check while the engine starts
    CompletionSignal settled;  // the start has ended, either way
    CompletionSignal failed;   // the start has ended without an engine
    bool started = false;
    std::optional<int> run;  // the engine's run, once it has started
    std::exception_ptr failure;
};

QCoro::Task<void> startEngine(std::shared_ptr<SweepStart> start) {
    try {
        auto starting = PingService::start(start->links);
        start->started = co_await starting;
        if (start->started) start->run = PingService::runNumber();
    } catch (...) {
        start->failure = std::current_exception();
    }
    // The attempts waiting on pre-checks give up at once: the direct batch measures instead.
    if (!start->started) start->failed.complete();
    start->settled.complete();
}

// The pre-check of a link's first attempt, made once (a second caller waits for the first);
// none when the pre-check does not apply to the link.
QCoro::Task<std::optional<bool>> checkEarly(std::shared_ptr<SweepStart> start, int index) {
    const auto at = static_cast<std::size_t>(index);
    if (start->checks[at] == SweepStart::checking) {
        const CompletionSignal done = start->inFlight.at(index);
        auto waiting = done.wait();
        co_await waiting;
    }
    switch (start->checks[at]) {
        case SweepStart::reachable:
            co_return true;
        case SweepStart::refused:
            co_return false;
        case SweepStart::notApplicable:
            co_return std::nullopt;
        default:
            break;
    }
    const std::optional<ProxyProfile> profile = ConfigParser::parse(start->links.at(index));
    if (!RealPing::tcpPrecheckApplies(profile)) {
        start->checks[at] = SweepStart::notApplicable;
        co_return std::nullopt;
    }
    start->checks[at] = SweepStart::checking;
    CompletionSignal done;
    start->inFlight.emplace(index, done);
    auto checking = RealPing::tcpReachable(*profile);
    const bool reachable = co_await checking;
    start->checks[at] = reachable ? SweepStart::reachable : SweepStart::refused;
    start->inFlight.erase(index);
    done.complete();
    co_return reachable;
}

// One attempt of a sweep. An attempt that comes before the engine is up pre-checks its link and,
// while the engine is still starting, the links after it, so that this worker stays one of the
// sweep's ten connections at a time; it answers only once the start has ended, so that nothing
// is reported of a sweep whose engine then did not start.
QCoro::Task<std::optional<int>> sweepAttempt(std::shared_ptr<SweepStart> start, int index,
                                             PingCancelToken token) {
    const auto at = static_cast<std::size_t>(index);
    const bool first = !start->settled.isCompleted() || start->checks[at] != SweepStart::unknown;
    std::optional<bool> reachable;
    if (first) {
        start->ahead = std::max(start->ahead, at + 1);
        auto checking = firstOf<std::optional<bool>>(checkEarly(start, index), std::nullopt, start->failed);
        const std::optional<std::optional<bool>> checked = co_await checking;
        if (!checked) co_return std::nullopt;
        reachable = *checked;
        while (!start->settled.isCompleted() && !token.isCancelled()) {
            if (start->ahead >= start->checks.size()) {
                auto waiting = start->settled.wait();
                co_await waiting;
                break;
            }
            const int next = static_cast<int>(start->ahead++);
            if (start->checks[static_cast<std::size_t>(next)] != SweepStart::unknown) continue;
            auto checkingAhead =
                firstOf<std::optional<bool>>(checkEarly(start, next), std::nullopt, start->failed);
            // The start waits on the loop too, so the checks ahead must not hold it.
            const bool atOnce = checkingAhead.isReady();
            const std::optional<std::optional<bool>> checkedAhead = co_await checkingAhead;
            if (!checkedAhead) co_return std::nullopt;
            auto turning = turnAfter(atOnce);
            co_await turning;
        }
        // The answer is the first attempt's; a retry checks the link again.
        if (start->checks[at] != SweepStart::checking) start->checks[at] = SweepStart::unknown;
    }
    if (!start->settled.isCompleted()) {
        auto waiting = start->settled.wait();
        co_await waiting;
    }
    if (!start->started || token.isCancelled()) co_return std::nullopt;
    const QString link = start->links.at(index);
    if (!PingService::canProbe(index)) {
        auto pinging = Tcping::pingConfig(link);
        co_return co_await pinging;
    }
    if (!first) {
        auto probing = RealPing::_coreProbe(index, link, token);
        co_return co_await probing;
    }
    if (reachable && !*reachable) co_return std::nullopt;
    auto measuring = PingService::delay(index, [token] { return token.isCancelled(); });
    co_return co_await measuring;
}

bool isTcpKind(ProxyType type) {
    switch (type) {
        case ProxyType::vless:
        case ProxyType::vmess:
        case ProxyType::trojan:
        case ProxyType::shadowsocks:
        case ProxyType::anytls:
        case ProxyType::socks:
        case ProxyType::http:
        case ProxyType::ssh:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::chrono::milliseconds RealPing::failBackoff() { return memory().failBackoff; }
void RealPing::setFailBackoff(std::chrono::milliseconds value) { memory().failBackoff = value; }
std::chrono::milliseconds RealPing::stallTtl() { return memory().stallTtl; }
void RealPing::setStallTtl(std::chrono::milliseconds value) { memory().stallTtl = value; }

void RealPing::forgetStallChecks(const QStringList& links) {
    for (const QString& link : links) memory().stallCache.remove(link);
}

int RealPing::_attemptsForUri(const QString& link) {
    const auto failed = memory().failedAt.constFind(link);
    if (failed != memory().failedAt.constEnd() && Clock::now() - *failed < memory().failBackoff) return 1;
    return 3;
}

QCoro::Task<std::optional<int>> RealPing::_raceCancel(QCoro::Task<std::optional<int>> probe,
                                                      PingCancelToken token) {
    auto racing = firstOf<std::optional<int>>(std::move(probe), std::nullopt, token.whenCancelled());
    const std::optional<std::optional<int>> value = co_await racing;
    if (token.isCancelled() || !value) co_return std::nullopt;
    co_return *value;
}

QCoro::Task<void> RealPing::sweepWithRetry(int count, std::function<int(int)> attemptsFor,
                                           std::function<void()> afterFirstPass, OnResult onFinal,
                                           Probe probe, std::function<bool()> stopped) {
    if (count <= 0) co_return;
    std::vector<int> indices(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) indices[static_cast<std::size_t>(i)] = i;
    for (int number = 1; number <= 3 && !indices.empty(); ++number) {
        auto pass = std::make_shared<Pass>();
        pass->indices = std::move(indices);
        pass->number = number;
        pass->attemptsFor = attemptsFor;
        pass->onFinal = onFinal;
        pass->probe = probe;
        pass->stopped = stopped;
        const std::size_t workers = std::min<std::size_t>(pass->indices.size(), kWorkers);
        std::vector<QCoro::Task<void>> running;
        running.reserve(workers);
        for (std::size_t w = 0; w < workers; ++w) running.push_back(passWorker(pass));
        for (QCoro::Task<void>& worker : running) co_await worker;
        if (stopped()) co_return;
        if (number == 1 && afterFirstPass) afterFirstPass();
        indices = std::move(pass->next);
        std::sort(indices.begin(), indices.end());
    }
}

bool RealPing::tcpPrecheckApplies(const std::optional<ProxyProfile>& profile) {
    if (!profile || profile->server.isEmpty() || profile->port <= 0) return false;
    if (!profile->supportOutbounds.empty() || profile->rawOutbound) return false;
    if (profile->alpn.contains(QStringLiteral("h3"))) return false;
    return isTcpKind(profile->type);
}

bool RealPing::_looksPrivate(const QHostAddress& address) {
    if (address.isLoopback()) return false;
    if (address.isLinkLocal()) return true;
    if (PingService::isTunnelAddress(address.toString())) return true;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        return (bytes[0] & 0xFE) == 0xFC;
    }
    const quint32 v4 = address.toIPv4Address();
    const quint32 first = v4 >> 24;
    const quint32 second = (v4 >> 16) & 0xFF;
    return first == 0 || first == 10 || (first == 172 && second >= 16 && second <= 31) ||
           (first == 192 && second == 168) || (first == 100 && second >= 64 && second <= 127);
}

bool RealPing::isDefinitiveTcpFailure(const DialError& error) {
    static constexpr int kCodes[] = {111, 61, 10061, 110, 60, 10060};
    if (std::find(std::begin(kCodes), std::end(kCodes), error.code) != std::end(kCodes)) return true;
    const QString text = error.text.toLower();
    return text.contains(QLatin1String("refused")) || text.contains(QLatin1String("timed out"));
}

QCoro::Task<bool> RealPing::tcpReachable(ProxyProfile profile) {
    auto targeting = firstOf<BypassTarget>(Tcping::bypassTarget(profile.server), kPrecheckStep, std::nullopt);
    const std::optional<BypassTarget> target = co_await targeting;
    if (!target || target->error) co_return true;

    QHostAddress address;
    if (!address.setAddress(target->host)) {
        auto looking = lookupHost(profile.server, LookupFamily::ipv4, kPrecheckStep);
        const LookupResult found = co_await looking;
        if (!found.error.isEmpty()) co_return true;
        std::optional<QHostAddress> usable;
        for (const QHostAddress& a : found.addresses) {
            if (_looksPrivate(a)) continue;
            usable = a;
            break;
        }
        if (!usable) co_return true;
        address = *usable;
    }
    if (_looksPrivate(address)) co_return true;

    auto dialing = dialTcpFd(address.toString(), static_cast<int>(profile.port),
                             DialOptions{target->source, {}, kPrecheckStep});
    const DialFdResult dialed = co_await dialing;
    if (!dialed.error) co_return true;  // closed with the result
    if (dialed.error->code == 0) co_return true;
    co_return !isDefinitiveTcpFailure(*dialed.error);
}

QCoro::Task<std::optional<int>> RealPing::_coreProbe(int index, QString link, PingCancelToken token) {
    const std::optional<ProxyProfile> profile = ConfigParser::parse(link);
    if (tcpPrecheckApplies(profile)) {
        auto checking = tcpReachable(*profile);
        if (!co_await checking) co_return std::nullopt;
    }
    if (token.isCancelled()) co_return std::nullopt;
    auto measuring = PingService::delay(index, [token] { return token.isCancelled(); });
    co_return co_await measuring;
}

QCoro::Task<RealPing::Delays> RealPing::_handshakeBatch(QStringList links, PingCancelToken token,
                                                        OnResult onResult) {
    auto results = std::make_shared<Delays>(static_cast<std::size_t>(links.size()));
    auto cursor = std::make_shared<std::size_t>(0);
    const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(links.size()), kWorkers);
    std::vector<QCoro::Task<void>> running;
    running.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w)
        running.push_back(handshakeWorker(links, token, cursor, results, onResult));
    for (QCoro::Task<void>& worker : running) co_await worker;
    co_return *results;
}

QCoro::Task<RealPing::Delays> RealPing::pingBatch(QStringList links, PingCancelToken token, OnResult onResult,
                                                  OnStall onStall, std::function<void()> onPinged) {
    auto results = std::make_shared<Delays>(static_cast<std::size_t>(links.size()));
    if (links.isEmpty() || token.isCancelled()) co_return *results;

    auto start = std::make_shared<SweepStart>(links);
    startEngine(start);  // runs on by itself; the sweep's first attempts wait for it
    const std::function<bool()> stopped = [token, start] {
        if (token.isCancelled()) return true;
        if (!start->settled.isCompleted()) return false;
        return !start->started || PingService::runNumber() != *start->run;
    };

    std::exception_ptr failure;
    try {
        const OnResult report = [links, results, onResult](int index, std::optional<int> value) {
            (*results)[static_cast<std::size_t>(index)] = value;
            const QString& link = links.at(index);
            if (value)
                memory().failedAt.remove(link);
            else
                memory().failedAt.insert(link, Clock::now());
            if (onResult) onResult(index, value);
        };
        const Probe probe = [start, token](int index) {
            return _raceCancel(sweepAttempt(start, index, token), token);
        };
        auto sweeping = sweepWithRetry(
            static_cast<int>(links.size()), [links](int index) { return _attemptsForUri(links.at(index)); },
            onPinged, report, probe, stopped);
        co_await sweeping;
        // A cancel ends the attempts at once, not the start: the engine is stopped only once it is up.
        if (!start->settled.isCompleted()) {
            auto settling = start->settled.wait();
            co_await settling;
        }
        if (start->failure) std::rethrow_exception(start->failure);
        if (!start->started) {
            auto direct = _handshakeBatch(links, token, onResult);
            co_return co_await direct;
        }
        if (!stopped()) {
            auto checking = stallPhase(links, results, onStall, stopped);
            co_await checking;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The results are complete: the engine's exit is not waited for.
    if (start->run) PingService::stopSoon(*start->run);
    if (failure) std::rethrow_exception(failure);
    co_return *results;
}

QCoro::Task<PingResult> RealPing::pingOne(QString link) {
    auto starting = PingService::start({link});
    if (!co_await starting) {
        auto direct = pingConfigResult(link);
        co_return co_await direct;
    }
    const int run = PingService::runNumber();
    std::exception_ptr failure;
    std::optional<PingResult> measured;
    try {
        if (PingService::canProbe(0)) {
            auto measuring = PingService::delayResult(0);
            PingResult result = co_await measuring;
            if (PingService::runNumber() == run) measured = std::move(result);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    PingService::stopSoon(run);
    if (failure) std::rethrow_exception(failure);
    if (measured) co_return *measured;
    auto direct = pingConfigResult(link);
    co_return co_await direct;
}

}  // namespace harlix
