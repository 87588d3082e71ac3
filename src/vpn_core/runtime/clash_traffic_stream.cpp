#include "vpn_core/runtime/clash_traffic_stream.h"

#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <coroutine>
#include <limits>
#include <vector>

#include "core/http/http_client.h"
#include "data/models/json.h"

namespace harlix {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Something several coroutines wait for, each for at most its own time. Set it from the event
// loop, never from inside the HTTP client's network step.
class Event {
    struct Waiter {
        std::coroutine_handle<> handle;
        bool resumed = false;
        bool timedOut = false;
    };

public:
    bool isSet() const { return set_; }
    void set() {
        if (set_) return;
        set_ = true;
        const auto waiters = std::exchange(waiters_, {});
        for (const auto& w : waiters)
            if (!w->resumed) {
                w->resumed = true;
                w->handle.resume();
            }
    }

    // co_await a named Wait: true when the event came, false when the time ran out.
    struct Wait {
        std::shared_ptr<Event> event;
        milliseconds limit;
        std::shared_ptr<Waiter> waiter = std::make_shared<Waiter>();

        bool await_ready() const noexcept { return event->set_; }
        void await_suspend(std::coroutine_handle<> h) {
            waiter->handle = h;
            event->waiters_.push_back(waiter);
            QTimer::singleShot(limit, [w = waiter] {
                if (w->resumed) return;
                w->resumed = true;
                w->timedOut = true;
                w->handle.resume();
            });
        }
        bool await_resume() const noexcept { return !waiter->timedOut; }
    };

private:
    bool set_ = false;
    std::vector<std::shared_ptr<Waiter>> waiters_;
};

QUrl controllerUrl(int port, const char* path) {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path)));
}

HttpRequest controllerGet(int port, const char* path, const QString& secret, milliseconds connect,
                          milliseconds head) {
    HttpRequest req;
    req.url = controllerUrl(port, path);
    if (!secret.isEmpty()) req.headers.append(HttpHeader{"Authorization", "Bearer " + secret.toUtf8()});
    req.connectTimeout = connect;
    req.responseTimeout = head;
    req.maxRedirects = 0;
    return req;
}

// A JSON number as a whole number, fractions cut off; none for anything else.
std::optional<std::int64_t> wholeNumber(const Json& v) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u > std::uint64_t(kMax) ? kMax : std::int64_t(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (d != d) return std::nullopt;
        if (d >= 9.2e18) return kMax;
        if (d <= -9.2e18) return kMin;
        return std::int64_t(d);
    }
    return std::nullopt;
}

}  // namespace

// One GET /traffic: the opening (until the answer's head) and, on 200, the subscription.
struct TrafficExchange {
    HttpCancel cancel;
    std::shared_ptr<Event> opened = std::make_shared<Event>();  // the head came, or the exchange failed
    std::shared_ptr<Event> ended = std::make_shared<Event>();
    bool streaming = false;  // this exchange's body is the open stream
    QStringDecoder decoder{QStringDecoder::Utf8};
    QString pending;  // text after the last line feed
};

struct ClashTrafficState {
    int port = 0;
    QString secret;
    ClashTrafficTimings timings;

    std::unique_ptr<HttpClient> client;
    std::shared_ptr<TrafficExchange> exchange;  // the latest /traffic request

    bool streaming = false;
    bool closed = false;
    bool connectionsMode = false;
    std::optional<Clock::time_point> openedAt;
    std::optional<Clock::time_point> lastLineAt;
    std::int64_t downTotal = 0;
    std::int64_t upTotal = 0;

    HttpClient& http() {
        if (!client) client = std::make_unique<HttpClient>(std::nullopt);
        return *client;
    }

    bool opening() const { return exchange && !exchange->opened->isSet(); }

    bool alive() const {
        if (!streaming) return false;
        const std::optional<Clock::time_point> since = lastLineAt ? lastLineAt : openedAt;
        return since && Clock::now() - *since <= timings.freshFor;
    }

    void onLine(const QString& line) {
        const std::optional<ClashTotals> pair = ClashTrafficStream::parseLine(line);
        if (!pair) return;
        lastLineAt = Clock::now();
        downTotal += pair->first;
        upTotal += pair->second;
    }
};

namespace {

// Runs one /traffic exchange to its end. The callbacks run inside the client's network step, so
// they only change state; waiters are woken from the event loop.
QCoro::Task<void> runTraffic(std::shared_ptr<ClashTrafficState> s, std::shared_ptr<TrafficExchange> ex) {
    HttpRequest req =
        controllerGet(s->port, "/traffic", s->secret, s->timings.connectTimeout, s->timings.headTimeout);
    req.receiveTimeout = s->timings.idleTimeout;
    req.maxBodyBytes = -1;  // the stream never ends
    req.cancel = ex->cancel;
    const std::weak_ptr<ClashTrafficState> weakState = s;
    const std::weak_ptr<TrafficExchange> weakEx = ex;
    req.onHead = [weakState, weakEx](int status, const QList<HttpHeader>&) {
        auto st = weakState.lock();
        auto e = weakEx.lock();
        if (!st || !e) return;
        if (!st->closed) {
            if (status == 404) {
                st->connectionsMode = true;
            } else if (status == 200) {
                e->streaming = true;
                st->streaming = true;
                st->openedAt = Clock::now();
                st->lastLineAt.reset();
            }
        }
        QTimer::singleShot(0, [opened = e->opened] { opened->set(); });
    };
    req.onChunk = [weakState, weakEx](int, QByteArrayView chunk) {
        auto st = weakState.lock();
        auto e = weakEx.lock();
        if (!st || !e || st->closed) return false;
        if (!e->streaming) return true;  // another answer's body: drained
        const QString text = e->decoder.decode(chunk);
        if (e->decoder.hasError()) return false;  // the stream is dropped
        e->pending += text;
        qsizetype from = 0;
        for (qsizetype nl; (nl = e->pending.indexOf(QLatin1Char('\n'), from)) >= 0; from = nl + 1)
            st->onLine(e->pending.mid(from, nl - from));
        e->pending.remove(0, from);
        return true;
    };

    auto send = s->http().send(std::move(req));
    co_await send;

    if (ex->streaming && s->exchange == ex) s->streaming = false;
    ex->streaming = false;
    ex->opened->set();
    ex->ended->set();
}

QCoro::Task<std::optional<ClashTotals>> connectionsTotals(std::shared_ptr<ClashTrafficState> s) {
    HttpRequest req =
        controllerGet(s->port, "/connections", s->secret, s->timings.connectTimeout, s->timings.headTimeout);
    auto send = s->http().send(std::move(req));
    const HttpResponse reply = co_await send;
    if (s->closed || !reply.ok() || reply.status != 200) co_return std::nullopt;
    const std::optional<Json> doc = parseJson(reply.body);
    if (!doc || !doc->is_object()) co_return std::nullopt;
    auto member = [&doc](const char* key) -> std::optional<std::int64_t> {
        const auto it = doc->find(key);
        if (it == doc->end() || it->is_null()) return 0;
        return wholeNumber(*it);
    };
    const std::optional<std::int64_t> down = member("downloadTotal");
    const std::optional<std::int64_t> up = member("uploadTotal");
    if (!down || !up) co_return std::nullopt;
    co_return ClashTotals{*down, *up};
}

QCoro::Task<std::optional<ClashTotals>> pollState(std::shared_ptr<ClashTrafficState> s) {
    if (s->closed) co_return std::nullopt;
    if (s->connectionsMode) {
        auto totals = connectionsTotals(s);
        co_return co_await totals;
    }
    if (!s->streaming) {
        if (!s->opening()) {
            s->exchange = std::make_shared<TrafficExchange>();
            runTraffic(s, s->exchange);
        }
        Event::Wait wait{s->exchange->opened, s->timings.openWait};
        if (!co_await wait) co_return std::nullopt;  // the opening goes on; the next poll waits again
        if (s->closed) co_return std::nullopt;
        if (s->connectionsMode) {
            auto totals = connectionsTotals(s);
            co_return co_await totals;
        }
    }
    if (!s->alive()) co_return std::nullopt;
    co_return ClashTotals{s->downTotal, s->upTotal};
}

QCoro::Task<void> closeState(std::shared_ptr<ClashTrafficState> s) {
    s->closed = true;
    s->streaming = false;
    std::shared_ptr<TrafficExchange> ex = std::move(s->exchange);
    std::unique_ptr<HttpClient> client = std::move(s->client);
    if (ex) {
        ex->cancel.cancel();
        Event::Wait wait{ex->ended, milliseconds(5000)};
        co_await wait;
    }
    client.reset();  // aborts whatever else is in flight
}

}  // namespace

ClashTrafficStream::ClashTrafficStream(int port, QString secret, ClashTrafficTimings timings)
    : state_(std::make_shared<ClashTrafficState>()) {
    state_->port = port;
    state_->secret = std::move(secret);
    state_->timings = timings;
}

ClashTrafficStream::~ClashTrafficStream() {
    // Requests still running end on their own once cancelled; the state lives until they do.
    state_->closed = true;
    state_->streaming = false;
    if (state_->exchange) state_->exchange->cancel.cancel();
}

QCoro::Task<std::optional<ClashTotals>> ClashTrafficStream::poll() { return pollState(state_); }

bool ClashTrafficStream::alive() const { return state_->alive(); }

QCoro::Task<void> ClashTrafficStream::close() { return closeState(state_); }

std::optional<ClashTotals> ClashTrafficStream::parseLine(const QString& line) {
    const QString text = line.trimmed();
    if (text.isEmpty()) return std::nullopt;
    const std::optional<Json> doc = parseJson(text);
    if (!doc || !doc->is_object()) return std::nullopt;
    const auto up = doc->find("up");
    const auto down = doc->find("down");
    if (up == doc->end() || down == doc->end() || !up->is_number() || !down->is_number()) return std::nullopt;
    const std::optional<std::int64_t> u = wholeNumber(*up);
    const std::optional<std::int64_t> d = wholeNumber(*down);
    if (!u || !d) return std::nullopt;
    return ClashTotals{std::max<std::int64_t>(*d, 0), std::max<std::int64_t>(*u, 0)};
}

QCoro::Task<bool> ClashTrafficStream::answers(int port, std::optional<QString> secret) {
    HttpClient client(std::nullopt);
    HttpRequest req =
        controllerGet(port, "/version", secret.value_or(QString()), milliseconds(800), milliseconds(2000));
    auto send = client.send(std::move(req));
    const HttpResponse reply = co_await send;
    co_return reply.ok() && (reply.status == 200 || reply.status == 401);
}

QCoro::Task<std::optional<QString>> clashUrltestNow(int port, QString secret) {
    if (port < 1) co_return std::nullopt;
    HttpClient client(std::nullopt);
    HttpRequest req = controllerGet(port, "/proxies/proxy", secret, milliseconds(2000), milliseconds(2000));
    auto send = client.send(std::move(req));
    const HttpResponse reply = co_await send;
    if (!reply.ok() || reply.status != 200) co_return std::nullopt;
    const std::optional<Json> doc = parseJson(reply.body);
    if (!doc || !doc->is_object()) co_return std::nullopt;
    const std::optional<QString> now = stringAt(*doc, "now");
    if (!now || now->isEmpty()) co_return std::nullopt;
    co_return now;
}

}  // namespace harlix
