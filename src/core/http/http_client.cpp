#include "core/http/http_client.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include "core/http/curl_library.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/http/http_transfer.h"
#include "core/http/http_trust.h"
#include "platform/openssl_lifetime.h"

namespace harlix {

// Before anything in this file can use OpenSSL.
[[maybe_unused]] static const bool kOpenSslKept = keepOpenSslToTheEnd();

namespace {
// Once, before the first handle of the process is made.
void initCurl() {
    static std::once_flag init;
    std::call_once(init, [] { libcurl().global_init(CURL_GLOBAL_DEFAULT); });
}
}  // namespace

namespace {

// The read and write watchers of one libcurl socket.
struct SocketWatch {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
    bool wantRead = false;
    bool wantWrite = false;
};

// How long one turn of the loop may spend on ready sockets before the rest wait for the next:
// a TLS handshake step costs milliseconds, and a burst of new connections readies many at once.
constexpr qint64 kSocketBudgetNs = 4'000'000;

// Notifiers may be dropped while one of them is emitting, so they go on the next turn.
void retire(QSocketNotifier*& n) {
    if (!n) return;
    n->setEnabled(false);
    n->deleteLater();
    n = nullptr;
}

QString ms(std::chrono::milliseconds d) { return QString::number(d.count()) + QStringLiteral(" ms"); }

}  // namespace

struct HttpClient::Impl {
    HttpClient* q;
    HttpTrust trust;
    CURLM* multi = nullptr;
    QTimer curlTimer;
    std::unordered_map<CURL*, std::shared_ptr<HttpTransfer>> transfers;
    std::unordered_map<curl_socket_t, SocketWatch> sockets;
    // Ready sockets not yet handed to libcurl, each with its events, in the order they came.
    std::vector<std::pair<curl_socket_t, int>> ready;
    bool drainQueued = false;
    int waitingForRoots = 0;
    // The turn of the loop that socket events are being served in, and since when.
    bool turnOpen = false;
    QElapsedTimer turnClock;

    Impl(HttpClient* owner, const std::optional<QString>& extraCa) : q(owner), trust(extraCa) {
        curlTimer.setSingleShot(true);
        // libcurl asks for whole milliseconds; a coarse timer may fire early or far later.
        curlTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&curlTimer, &QTimer::timeout, q, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    }

    // Made at the first transfer, not with the client: the library is opened only then.
    CURLM* multiHandle() {
        if (multi) return multi;
        initCurl();
        multi = libcurl().multi_init();
        libcurl().multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Impl::_onSocket);
        libcurl().multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        libcurl().multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Impl::_onTimer);
        libcurl().multi_setopt(multi, CURLMOPT_TIMERDATA, this);
        // Idle connections stay for the next burst; libcurl's own size follows the transfers
        // running at the moment and drops them as a burst ends.
        libcurl().multi_setopt(multi, CURLMOPT_MAXCONNECTS, 64L);
        // As browsers do: a burst to one host waits for a few connections instead of opening one
        // per request, since every TLS handshake runs on the event loop.
        libcurl().multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
        return multi;
    }

    ~Impl() {
        curlTimer.stop();
        auto left = std::move(transfers);
        transfers.clear();
        for (auto& [easy, t] : left) {
            t->request().cancel.remove(t->cancelListener);
            libcurl().multi_remove_handle(multi, easy);
            t->complete(CURLE_OK,
                        HttpError{HttpError::Kind::Cancelled, QStringLiteral("HTTP client closed")});
            resumeLater(t);
        }
        for (auto& [fd, w] : sockets) {
            retire(w.read);
            retire(w.write);
        }
        sockets.clear();
        if (multi) libcurl().multi_cleanup(multi);
    }

    static int _onSocket(CURL*, curl_socket_t fd, int what, void* self, void*) {
        static_cast<Impl*>(self)->watch(fd, what);
        return 0;
    }

    static int _onTimer(CURLM*, long timeoutMs, void* self) {
        auto* d = static_cast<Impl*>(self);
        if (timeoutMs < 0)
            d->curlTimer.stop();
        else
            d->curlTimer.start(int(timeoutMs));
        return 0;
    }

    void watch(curl_socket_t fd, int what) {
        if (what == CURL_POLL_REMOVE) {
            auto it = sockets.find(fd);
            if (it == sockets.end()) return;
            retire(it->second.read);
            retire(it->second.write);
            sockets.erase(it);
            // The number may come back for a new socket, which the old events do not concern.
            std::erase_if(ready, [fd](const auto& r) { return r.first == fd; });
            return;
        }
        SocketWatch& w = sockets[fd];
        w.wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
        w.wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
        if (w.wantRead && !w.read) {
            w.read = new QSocketNotifier(fd, QSocketNotifier::Read, q);
            QObject::connect(w.read, &QSocketNotifier::activated, q,
                             [this, fd] { onReady(fd, CURL_CSELECT_IN); });
        }
        if (w.wantWrite && !w.write) {
            w.write = new QSocketNotifier(fd, QSocketNotifier::Write, q);
            QObject::connect(w.write, &QSocketNotifier::activated, q,
                             [this, fd] { onReady(fd, CURL_CSELECT_OUT); });
        }
        rearm(fd);
    }

    // A watcher stays quiet while its socket waits in the queue, else it fires on every turn.
    bool queued(curl_socket_t fd) const {
        return std::any_of(ready.begin(), ready.end(), [fd](const auto& r) { return r.first == fd; });
    }

    void rearm(curl_socket_t fd) {
        auto it = sockets.find(fd);
        if (it == sockets.end()) return;
        SocketWatch& w = it->second;
        const bool waiting = queued(fd);
        if (w.read) w.read->setEnabled(w.wantRead && !waiting);
        if (w.write) w.write->setEnabled(w.wantWrite && !waiting);
    }

    void onReady(curl_socket_t fd, int events) {
        // Within the turn's budget and with nothing queued before it, a socket is served at once.
        if (!turnOpen) {
            turnOpen = true;
            turnClock.start();
            QMetaObject::invokeMethod(
                q, [this] { turnOpen = false; }, Qt::QueuedConnection);
        }
        if (ready.empty() && turnClock.nsecsElapsed() < kSocketBudgetNs) {
            act(fd, events);
            return;
        }
        auto same = std::find_if(ready.begin(), ready.end(), [fd](const auto& r) { return r.first == fd; });
        if (same != ready.end())
            same->second |= events;
        else
            ready.emplace_back(fd, events);
        rearm(fd);
        if (!drainQueued) {
            drainQueued = true;
            QMetaObject::invokeMethod(
                q, [this] { drain(); }, Qt::QueuedConnection);
        }
    }

    // Hands queued sockets to libcurl until the turn's budget is spent; the rest go on the next
    // turn, after the timers and input that came meanwhile.
    void drain() {
        drainQueued = false;
        QElapsedTimer clock;
        clock.start();
        while (!ready.empty() && clock.nsecsElapsed() < kSocketBudgetNs) {
            const auto [fd, events] = ready.front();
            ready.erase(ready.begin());
            rearm(fd);
            act(fd, events);
        }
        if (!ready.empty()) {
            drainQueued = true;
            QMetaObject::invokeMethod(
                q, [this] { drain(); }, Qt::QueuedConnection);
        }
    }

    void act(curl_socket_t fd, int events) {
        if (!multi) return;
        int stillRunning = 0;
        libcurl().multi_socket_action(multi, fd, events, &stillRunning);
        while (true) {
            int queued = 0;
            CURLMsg* msg = libcurl().multi_info_read(multi, &queued);
            if (!msg) break;
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            const CURLcode result = msg->data.result;  // read before the handle goes
            finish(easy, result, std::nullopt);
        }
    }

    void start(const std::shared_ptr<HttpTransfer>& t) {
        CURL* easy = t->easy();
        transfers.emplace(easy, t);
        const HttpRequest& req = t->request();
        const std::weak_ptr<HttpTransfer> weak = t;

        auto failLater = [this, weak, easy](HttpError error) {
            // Never inside libcurl's callbacks: the multi handle must not be re-entered.
            QTimer::singleShot(0, q, [this, weak, easy, error = std::move(error)] {
                if (auto alive = weak.lock(); alive && !alive->done()) finish(easy, CURLE_OK, error);
            });
        };
        if (req.responseTimeout.count() > 0) {
            QObject::connect(&t->responseTimer, &QTimer::timeout, q, [failLater, t = t.get()] {
                failLater(HttpError{HttpError::Kind::Timeout,
                                    QStringLiteral("no answer from %1 within %2")
                                        .arg(t->where(), ms(t->request().responseTimeout)),
                                    HttpError::Limit::Response});
            });
            t->responseTimer.start(req.responseTimeout);
        }
        if (req.receiveTimeout.count() > 0)
            QObject::connect(&t->receiveTimer, &QTimer::timeout, q, [failLater, t = t.get()] {
                failLater(HttpError{
                    HttpError::Kind::Timeout,
                    QStringLiteral("%1 fell silent for %2").arg(t->where(), ms(t->request().receiveTimeout)),
                    HttpError::Limit::Receive});
            });
        t->cancelListener = req.cancel.onCancel([failLater] {
            failLater(HttpError{HttpError::Kind::Cancelled, QStringLiteral("request cancelled")});
        });

        const CURLMcode added = libcurl().multi_add_handle(multiHandle(), easy);
        if (added != CURLM_OK) {
            transfers.erase(easy);
            t->complete(CURLE_OK, HttpError{HttpError::Kind::Network,
                                            QString::fromUtf8(libcurl().multi_strerror(added))});
        }
    }

    // Takes the exchange out of the multi handle and hands its answer to the waiting coroutine.
    void finish(CURL* easy, CURLcode result, std::optional<HttpError> own) {
        auto it = transfers.find(easy);
        if (it == transfers.end()) return;
        std::shared_ptr<HttpTransfer> t = std::move(it->second);
        transfers.erase(it);
        t->request().cancel.remove(t->cancelListener);
        libcurl().multi_remove_handle(multi, easy);
        t->complete(result, std::move(own));
        resumeLater(t);
    }

    // The coroutine goes on from a fresh turn of the loop, so whatever it does next (another
    // request, a cancel, dropping the client) never runs inside the client's own steps.
    static void resumeLater(std::shared_ptr<HttpTransfer> t) {
        QTimer::singleShot(0, [t = std::move(t)] { t->resumeWaiter(); });
    }
};

HttpClient::HttpClient(std::optional<QString> extraCaFile, QObject* parent)
    : QObject(parent), d_(std::make_unique<Impl>(this, extraCaFile)) {}

HttpClient::~HttpClient() = default;

HttpClient& HttpClient::shared() {
    // Never destroyed: requests may still be finishing while the application object goes.
    static HttpClient* client = new HttpClient();
    return *client;
}

std::optional<QString> HttpClient::extraCaFromEnvironment() { return HttpTrust::extraCaFromEnvironment(); }

int HttpClient::running() const { return int(d_->transfers.size()) + d_->waitingForRoots; }

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    initCurl();
    auto t = std::make_shared<HttpTransfer>(std::move(request), d_->trust);
    if (auto error = t->prepare()) {
        HttpResponse failed;
        failed.url = t->request().url;
        failed.error = std::move(error);
        co_return failed;
    }
    if (t->request().cancel.isCancelled()) {
        t->complete(CURLE_OK);
        co_return t->takeResponse();
    }
    // A TLS exchange waits for the roots, read off the loop on the first such request.
    const auto isTls = [](const QString& url) { return url.startsWith(u"https:", Qt::CaseInsensitive); };
    if (isTls(t->request().url.toString()) || isTls(t->request().proxy)) {
        auto loaded = d_->trust.load();
        if (!loaded.isFinished()) {
            QPointer<HttpClient> alive(this);
            ++d_->waitingForRoots;
            co_await loaded;
            if (!alive) {
                t->complete(CURLE_OK,
                            HttpError{HttpError::Kind::Cancelled, QStringLiteral("HTTP client closed")});
                co_return t->takeResponse();
            }
            --d_->waitingForRoots;
            if (t->request().cancel.isCancelled()) {
                t->complete(CURLE_OK);
                co_return t->takeResponse();
            }
        }
    }
    d_->start(t);
    auto finished = t->finished();  // a named awaiter, never a temporary in the co_await
    co_await finished;
    co_return t->takeResponse();
}

}  // namespace harlix
