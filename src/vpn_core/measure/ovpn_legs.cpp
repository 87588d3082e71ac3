/*
 * Looks up a server's extra latency in a process-wide cache filled from JSON documents found
 * beside the subscription URLs. legFor answers from the cache while it is fresh; otherwise it
 * starts a refresh or joins the running one, waits a limited time and then reads whatever map is
 * current. The refresh builds a new map aside and swaps it in whole, so readers see the old map
 * until then. The shared state has no lock and relies on all calls coming from one thread.
 */
#include "vpn_core/measure/ovpn_legs.h"

#include <QDeadlineTimer>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QPromise>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/http/http_client.h"
#include "data/models/json.h"
#include "platform/debug_console.h"
#include "vpn_core/measure/signal_wait.h"

namespace harlix {

namespace {

using Clock = std::chrono::steady_clock;
using LegMap = QHash<QString, int>;

constexpr std::chrono::seconds kFreshFor{180};
constexpr std::chrono::seconds kCallerWait{4};
constexpr std::chrono::seconds kConnectTimeout{3};
constexpr std::chrono::seconds kAnswerTimeout{4};

// The map is replaced, not edited, and is not null even before the first refresh, so legAt can
// dereference it unchecked.
struct LegsState {
    QStringList urls;
    std::shared_ptr<const LegMap> legs = std::make_shared<const LegMap>();
    std::optional<Clock::time_point> fetchedAt;
    // Finishes when the refresh in progress ends; absent when none runs.
    std::shared_ptr<QPromise<void>> inflight;
};

LegsState& state() {
    static LegsState s;
    return s;
}

// Both storing and looking up go through this key, so host case does not matter: "VPN.Example"
// with 1194 becomes "vpn.example:1194".
QString keyOf(const QString& host, long long port) {
    return host.toLower() + QLatin1Char(':') + QString::number(port);
}

std::optional<int> legAt(const QString& key) {
    const std::shared_ptr<const LegMap> legs = state().legs;
    const auto it = legs->constFind(key);
    if (it == legs->constEnd()) return std::nullopt;
    return *it;
}

// A number of the document as a whole value of int's range, or none.
std::optional<long long> wholeNumber(const Json& value, bool round) {
    if (!value.is_number()) return std::nullopt;
    const double d = value.get<double>();
    // Ports are truncated and latencies rounded: 12.6 ms becomes 13. The range check below must
    // precede the cast, which is undefined for values that do not fit.
    const double whole = round ? std::round(d) : std::trunc(d);
    if (!std::isfinite(whole) || whole < std::numeric_limits<int>::min() ||
        whole > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<long long>(whole);
}

// The legs documents of the subscription URLs, each once.
QList<QUrl> documentUrls(const QStringList& urls) {
    static const QRegularExpression& subscription =
        *new QRegularExpression(QStringLiteral("^(https?://[^?#]*?/api/sub/[^/?#]+)"));
    QList<QUrl> out;
    for (const QString& raw : urls) {
        const QRegularExpressionMatch m = subscription.match(raw.trimmed());
        if (!m.hasMatch()) continue;
        const QUrl url(m.captured(1) + QStringLiteral("/legs"), QUrl::StrictMode);
        // URLs that differ only in their query or fragment lead to the same document, which is
        // fetched once.
        if (!url.isValid() || out.contains(url)) continue;
        out.append(url);
    }
    return out;
}

// A failed or malformed document adds nothing, and a malformed entry is skipped without losing the
// others.
void addLegs(const HttpResponse& response, LegMap& into) {
    if (!response.ok() || response.status != 200) return;
    const std::optional<Json> doc = parseJson(QString::fromUtf8(response.body));
    if (!doc || !doc->is_object()) return;
    const auto legs = doc->find("legs");
    if (legs == doc->end() || !legs->is_array()) return;
    for (const Json& leg : *legs) {
        if (!leg.is_object()) continue;
        const std::optional<QString> host = stringAt(leg, "host");
        const auto port = leg.find("port");
        const auto ms = leg.find("ms");
        if (!host || port == leg.end() || ms == leg.end()) continue;
        const std::optional<long long> wholePort = wholeNumber(*port, false);
        const std::optional<long long> wholeMs = wholeNumber(*ms, true);
        if (!wholePort || !wholeMs) continue;
        // A repeated host and port overwrites the earlier value, so the last entry of the last
        // document wins.
        into.insert(keyOf(*host, *wholePort), static_cast<int>(*wholeMs));
    }
}

QCoro::Task<void> runRefresh(std::shared_ptr<QPromise<void>> done) {
    auto refreshing = OvpnLegs::_refresh();
    co_await refreshing;
    // Cleared before finish, so that a caller woken by the promise does not find a finished
    // refresh still marked as running.
    if (state().inflight == done) state().inflight.reset();
    done->finish();
}

}  // namespace

void OvpnLegs::setSubscriptionUrls(QStringList urls) {
    LegsState& s = state();
    for (const QString& url : urls) {
        if (!s.urls.contains(url)) {
            // Only the time stamp is dropped; the old map keeps serving callers whose wait runs
            // out.
            s.fetchedAt.reset();
            break;
        }
    }
    s.urls = std::move(urls);
}

QCoro::Task<std::optional<int>> OvpnLegs::legFor(QString host, int port) {
    LegsState& s = state();
    const QString key = keyOf(host, port);
    // A fresh cache without this server answers none at once; a missing entry does not cause a
    // refresh.
    if (s.fetchedAt && Clock::now() - *s.fetchedAt < kFreshFor) co_return legAt(key);

    // Counted from before a refresh starts: its documents' 4 s run from their own later starts,
    // so the caller's wait ends first even when the loop wakes late for both.
    const QDeadlineTimer deadline(kCallerWait, Qt::PreciseTimer);
    std::shared_ptr<QPromise<void>> inflight = s.inflight;
    if (!inflight) {
        inflight = std::make_shared<QPromise<void>>();
        inflight->start();
        // Must be set before runRefresh, which starts at once and, with no documents to fetch,
        // ends before returning. Set afterwards, it would leave a finished promise in place and
        // block later refreshes.
        s.inflight = inflight;
        runRefresh(inflight);  // runs on by itself; the promise tells its end
    }
    QFuture<void> ending = inflight->future();
    if (!ending.isFinished()) {
        QFutureWatcher<void> watcher;
        SignalWake wake;
        // Connected before setFuture, so that a finish reported right after it is not missed.
        wake.on(&watcher, &QFutureWatcherBase::finished);
        watcher.setFuture(ending);
        auto waiting = wake.wait(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
        co_await waiting;
    }
    // After a time-out this reads the previous map, so the answer may be an old value or none.
    co_return legAt(key);
}

QCoro::Task<void> OvpnLegs::_refresh() {
    const QList<QUrl> documents = documentUrls(state().urls);
    auto legs = std::make_shared<LegMap>();
    if (!documents.isEmpty()) {
        // Declared outside the loops so that the client outlives all the fetches awaited below.
        HttpClient client;
        std::vector<QCoro::Task<HttpResponse>> fetches;
        fetches.reserve(static_cast<std::size_t>(documents.size()));
        for (const QUrl& url : documents) {
            HttpRequest request;
            request.url = url;
            request.connectTimeout = kConnectTimeout;
            // libcurl's own clock, never early: a caller's 4 s wait, begun before, ends first.
            request.totalTimeout = kAnswerTimeout;
            // A QCoro task starts when it is created, so the requests overlap and the awaits below
            // take about as long as the slowest, not the sum.
            fetches.push_back(client.send(std::move(request)));
        }
        for (std::size_t i = 0; i < fetches.size(); ++i) {
            const HttpResponse response = co_await fetches[i];
            if (!response.ok())
                dbg::print(dbg::ping,
                           QStringLiteral("relay legs of %1 not read: %2")
                               .arg(documents.at(static_cast<qsizetype>(i)).host(), response.error->text));
            addLegs(response, *legs);
        }
    }
    LegsState& s = state();
    s.legs = std::move(legs);
    // Stamped even if documents failed, so the next attempt waits until the 180 s have passed or a
    // new URL arrives.
    s.fetchedAt = Clock::now();
}

}  // namespace harlix
