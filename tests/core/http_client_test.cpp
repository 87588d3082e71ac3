/*
 * Runs an HttpClient against real sockets on loopback addresses and checks what it answers,
 * reports and refuses. One nginx, started once for the suite, serves ordinary plain and TLS
 * traffic; small threaded servers built on LoopbackServer play peers that stall, omit the length,
 * refuse a tunnel or record what they were sent. Most tests walk a table of cases: get() builds
 * the request, the row adjusts it, and fetch() runs the Qt event loop until the coroutine returned
 * by send() has finished. Failures arrive as an error inside the response, which kindName() turns
 * into a word so that a mismatch can be read. State shared between a server's threads and the test
 * is atomic or guarded by a mutex, and a server's destructor joins its threads before the locals
 * declared ahead of it go.
 */
#include "core/http/http_client.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/nginx_server.h"
#include "support/test_paths.h"

using namespace std::chrono_literals;
using harlix::HttpClient;
using harlix::HttpError;
using harlix::HttpRequest;
using harlix::HttpResponse;
using Kind = harlix::HttpError::Kind;
namespace t = harlix::test;

namespace {

// Qt keeps references to argc and argv for the life of the application, so both are static. The
// application is created on the first call and never deleted; later calls return the same one,
// since a process may hold a single instance.
QCoreApplication& qtApp() {
    static int argc = 1;
    static char name[] = "http-client-test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

// Blocks the caller but keeps the event loop turning, so timers and other coroutines go on running
// during the wait. Callbacks in the request may therefore capture the test's locals by reference:
// they outlive this call.
HttpResponse fetch(HttpClient& client, HttpRequest req) {
    qtApp();
    return QCoro::waitFor(client.send(std::move(req)));
}

HttpRequest get(const std::string& url) {
    HttpRequest req;
    req.url = QUrl(QString::fromStdString(url));
    req.totalTimeout = 20s;  // a hang fails the row instead of the whole run
    return req;
}

// The names are indexed by the enum's numeric value, so this table must follow the order of
// HttpError::Kind, starting at zero. A kind inserted in the middle of the enum has to be inserted
// here at the same place.
std::string kindName(const std::optional<HttpError>& e) {
    if (!e) return "none";
    static const char* names[] = {"InvalidRequest", "Resolve",  "Connect",   "Proxy",   "Tls",    "Timeout",
                                  "Redirect",       "TooLarge", "Cancelled", "Aborted", "Network"};
    return names[int(e->kind)];
}

QString ca() { return QString::fromStdString(t::fixture("tls/ca.pem").string()); }

// A TCP listener on a loopback address whose connections are served by `handler` on threads of
// their own. Handlers should return once `stop` is set.
class LoopbackServer {
public:
    using Handler = std::function<void(int fd, const std::atomic<bool>& stop)>;

    // The socket is already listening when the constructor returns, so a test can use origin() at
    // once. With a null handler no thread accepts, and connections stay in the kernel's queue,
    // whose length `backlog` sets.
    explicit LoopbackServer(Handler handler, std::string address = "127.0.0.2", int backlog = 16)
        : handler_(std::move(handler)), address_(std::move(address)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        inet_pton(AF_INET, address_.c_str(), &sa.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        // sin_port was left at zero, so bind let the kernel pick a free port; reading the address
        // back is how port_ learns which one.
        socklen_t len = sizeof sa;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        ::listen(fd_, backlog);
        if (handler_) acceptor_ = std::thread([this] { acceptLoop(); });
    }
    // The order matters. The stop flag goes first so that the loops can end, and the descriptor is
    // closed only after the accepting thread is gone, so its number cannot be reused under a
    // running poll. Workers are joined last, when nothing can add to the vector any more. A
    // handler that ignores `stop` and does not return holds up the destructor.
    ~LoopbackServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        ::close(fd_);
        std::lock_guard lock(mutex_);
        for (auto& th : workers_) th.join();
    }

    int port() const { return port_; }
    std::string origin() const { return "http://" + address_ + ":" + std::to_string(port_); }
    int accepted() const { return accepted_; }

private:
    // Waits in slices of 50 ms rather than in a blocking accept, so that a stop is noticed soon
    // even when nobody connects. Finished workers stay in the vector until the destructor joins
    // them.
    void acceptLoop() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            ++accepted_;
            std::lock_guard lock(mutex_);
            // Each connection gets its own thread, which owns the descriptor and closes it once
            // the handler returns; a handler must not close it itself.
            workers_.emplace_back([this, c] {
                handler_(c, stop_);
                ::close(c);
            });
        }
    }

    // One function object serves all connections, possibly several at the same time, so whatever
    // it captures needs its own locking.
    Handler handler_;
    std::string address_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
};

// Reads until the end of the request head (or the peer goes); returns what it read.
std::string readHead(int fd, const std::atomic<bool>& stop) {
    std::string got;
    char buf[4096];
    // The blank line may arrive split over two reads, so the search runs over everything gathered
    // so far. The result can also hold the first bytes of a body that came along with the head;
    // callers that care have to look behind the blank line.
    while (!stop && got.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    return got;
}

void idleUntilStopped(const std::atomic<bool>& stop) {
    while (!stop) std::this_thread::sleep_for(10ms);
}

// A send may take only part of the data, so the loop goes on from the offset reached. MSG_NOSIGNAL
// turns a vanished peer into an error return; without it SIGPIPE would end the whole test program
// when a client hangs up early, as it may when a body exceeds its cap.
void writeAll(int fd, const std::string& data) {
    for (size_t off = 0; off < data.size();) {
        ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += size_t(n);
    }
}

std::string srsBody(size_t size, char fill = 'x') { return std::string(size, fill); }

// nginx with a plain site (0), a TLS site with the trusted test certificate (1) and a TLS site
// whose certificate comes from a CA no test trusts (2).
class HttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qtApp();
        // All three sites get the same locations, so a path works on each of them. /hop1 needs
        // exactly three redirects to reach /final.txt: to /hop2, to /hop3, then to the file. The
        // @PORT0@ and @PORT1@ marks stand for the ports of the plain and the trusted TLS site,
        // which are not known while this text is written.
        const std::string shared = R"(
            location = /hop1 { add_header X-Hop one; return 302 /hop2; }
            location = /hop2 { return 301 /hop3; }
            location = /hop3 { return 307 /final.txt; }
            location = /twice { add_header X-Hop twice; return 302 /headers; }
            location = /headers { add_header Set-Cookie "a=1" always; add_header Set-Cookie "b=2" always;
                                  add_header X-Order first always; return 200 "headers"; }
            location = /to-http { return 302 http://127.0.0.2:@PORT0@/final.txt; }
            location = /to-https { return 302 https://127.0.0.2:@PORT1@/final.txt; }
            location = /to-ftp { return 302 ftp://127.0.0.2/final.txt; }
            location = /missing { return 404 "nothing here"; }
        )";
        nginx_ =
            new t::NginxServer({t::NginxServer::Site{false, {}, {}, shared}, t::NginxServer::tlsSite(shared),
                                t::NginxServer::Site{true, t::fixture("tls/other-server.pem"),
                                                     t::fixture("tls/other-server-key.pem"), shared}});
        nginx_->put("final.txt", "final body");
        nginx_->put("kb.bin", srsBody(1000));
    }
    static void TearDownTestSuite() {
        delete nginx_;
        nginx_ = nullptr;
    }
    // A fatal failure in SetUp makes googletest skip the test's body, so a server that did not
    // start is reported with its own message instead of as a string of connection errors.
    void SetUp() override { ASSERT_TRUE(nginx_->ok()) << nginx_->error(); }

    static std::string plain(const std::string& path) { return nginx_->origin(0) + path; }
    static std::string tls(const std::string& path) { return nginx_->origin(1) + path; }
    static std::string untrusted(const std::string& path) { return nginx_->origin(2) + path; }

    // Shared by the whole suite: files that one test puts here remain for those that follow, so
    // tests put what they need themselves and do not count on their order.
    static t::NginxServer* nginx_;
};
t::NginxServer* HttpClientTest::nginx_ = nullptr;

TEST_F(HttpClientTest, FetchesOverPlainAndVerifiedTls) {
    struct Case {
        const char* name;
        std::string url;
        bool trustTestCa;
        std::optional<harlix::HttpPin> pin;
        int status;
        std::string body;
        std::optional<Kind> error;
    };
    const int tlsPort = nginx_->port(1);
    // The name in the URL is the one the certificate is checked against, while the pin decides
    // where the connection goes, so no DNS answer is needed for it. A pin port of 0 keeps the
    // URL's port; in the last row the URL says port 1 and the pin's port replaces it.
    const std::string pinnedUrl = "https://pinned.example.com:" + std::to_string(tlsPort) + "/final.txt";
    const std::string wrongNameUrl = "https://wrong.example.com:" + std::to_string(tlsPort) + "/final.txt";
    const Case cases[] = {
        {"plain", plain("/final.txt"), false, {}, 200, "final body", {}},
        {"plain status", plain("/missing"), false, {}, 404, "nothing here", {}},
        {"tls trusted by the extra CA", tls("/final.txt"), true, {}, 200, "final body", {}},
        {"tls without the extra CA", tls("/final.txt"), false, {}, 0, "", Kind::Tls},
        {"tls from an untrusted CA", untrusted("/final.txt"), true, {}, 0, "", Kind::Tls},
        {"pinned name in the certificate",
         pinnedUrl,
         true,
         harlix::HttpPin{"127.0.0.2", 0},
         200,
         "final body",
         {}},
        {"pinned name not in the certificate", wrongNameUrl, true, harlix::HttpPin{"127.0.0.2", 0}, 0, "",
         Kind::Tls},
        {"pinned to another port",
         "https://pinned.example.com:1/final.txt",
         true,
         harlix::HttpPin{"127.0.0.2", tlsPort},
         200,
         "final body",
         {}},
    };
    // Both clients reach the same sites, and only the first is given the test CA. The row that
    // expects a Tls error without it shows that the successful rows owe their result to that CA
    // and not to missing verification.
    HttpClient trusting(ca());
    HttpClient systemOnly(std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest req = get(c.url);
        req.pin = c.pin;
        const HttpResponse r = fetch(c.trustTestCa ? trusting : systemOnly, std::move(req));
        // The expected kind is wrapped in an HttpError so that both sides pass through kindName();
        // a failure then prints "Tls" against "none" instead of two numbers.
        EXPECT_EQ(kindName(r.error), c.error ? kindName(HttpError{*c.error, {}}) : "none")
            << (r.error ? r.error->text.toStdString() : "");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body.toStdString(), c.body);
        if (r.error) {
            EXPECT_FALSE(r.error->text.isEmpty());
        }
    }
}

TEST_F(HttpClientTest, TrustsTheCaNamedByTheEnvironment) {
    // Set before the client is constructed and restored only after the fetch is over, so the
    // variable is in place whenever the client comes to read it.
    t::ScopedEnv extra("HARLIX_EXTRA_CA", t::fixture("tls/ca.pem").string());
    HttpClient client;
    const HttpResponse r = fetch(client, get(tls("/final.txt")));
    ASSERT_TRUE(r.ok()) << r.error->text.toStdString();
    EXPECT_EQ(r.body, "final body");
}

TEST_F(HttpClientTest, FollowsRedirectsWithinTheLimitAndNeverDowngrades) {
    struct Case {
        const char* name;
        std::string url;
        int maxRedirects;
        int status;
        std::string finalUrl;  // empty: not checked
        std::optional<Kind> error;
    };
    // The limit counts redirects, not requests: /hop1 passes with 3 and fails with 2, because its
    // third redirect is one too many. At 0 the 302 itself is the answer and no error. Going from
    // http to https is allowed, while the way down and a change to ftp both end with a Redirect
    // error.
    const Case cases[] = {
        {"three hops within three", plain("/hop1"), 3, 200, plain("/final.txt"), {}},
        {"three hops over two", plain("/hop1"), 2, 0, "", Kind::Redirect},
        {"not followed at zero", plain("/hop1"), 0, 302, plain("/hop1"), {}},
        {"http up to https", plain("/to-https"), 5, 200, tls("/final.txt"), {}},
        {"https down to http", tls("/to-http"), 5, 0, "", Kind::Redirect},
        {"to another scheme", plain("/to-ftp"), 5, 0, "", Kind::Redirect},
    };
    HttpClient client(ca());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest req = get(c.url);
        req.maxRedirects = c.maxRedirects;
        const HttpResponse r = fetch(client, std::move(req));
        EXPECT_EQ(kindName(r.error), c.error ? kindName(HttpError{*c.error, {}}) : "none")
            << (r.error ? r.error->text.toStdString() : "");
        // The status of a refused redirect is not compared, so the 0 in those rows is only a
        // filler.
        if (!c.error) {
            EXPECT_EQ(r.status, c.status);
        }
        if (!c.finalUrl.empty()) {
            EXPECT_EQ(r.url.toString().toStdString(), c.finalUrl);
        }
    }
}

TEST_F(HttpClientTest, KeepsTheFinalAnswersHeadersInOrderWithRepeats) {
    HttpClient client(ca());
    const HttpResponse r = fetch(client, get(tls("/twice")));
    ASSERT_TRUE(r.ok()) << r.error->text.toStdString();
    EXPECT_EQ(r.body, "headers");
    // Asked for in lower case although the server sends "Set-Cookie", so this also checks that the
    // lookup ignores case and returns repeated headers as separate values.
    EXPECT_EQ(r.headerValues("set-cookie"), (QList<QByteArray>{"a=1", "b=2"}));
    EXPECT_FALSE(r.header("X-Hop").has_value()) << "a redirect's headers leaked into the answer";
    // Other headers, such as the server's own Date, are left out, and the relative order of the
    // rest is compared.
    QList<QByteArray> order;
    for (const auto& h : r.headers)
        if (h.name.compare("Set-Cookie", Qt::CaseInsensitive) == 0 || h.name == "X-Order")
            order.append(h.value);
    EXPECT_EQ(order, (QList<QByteArray>{"a=1", "b=2", "first"}));
}

TEST_F(HttpClientTest, CapsTheBodySize) {
    // An answer without a length, so the cap has to hold while the body streams in.
    LoopbackServer unsized([](int fd, const std::atomic<bool>& stop) {
        readHead(fd, stop);
        writeAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + srsBody(5000));
    });
    struct Case {
        const char* name;
        std::string url;
        qint64 cap;
        bool streamed;
        std::optional<Kind> error;
        size_t bytes;
        QByteArray method = "GET";
    };
    // The cap is inclusive: 1000 bytes pass at 1000 and fail at 999, and the unsized 5000 bytes
    // pass at 5000 and fail at 4999. A HEAD answer announces a length of 1000 over a cap of 10 but
    // carries no body, so it has to succeed with 0 bytes.
    const Case cases[] = {
        {"sized body at the cap", plain("/kb.bin"), 1000, false, {}, 1000},
        {"sized body over the cap", plain("/kb.bin"), 999, false, Kind::TooLarge, 0},
        {"streamed body at the cap", plain("/kb.bin"), 1000, true, {}, 1000},
        {"unsized body under the cap", unsized.origin() + "/", 5000, false, {}, 5000},
        {"unsized body over the cap", unsized.origin() + "/", 4096, false, Kind::TooLarge, 0},
        {"unsized body one byte over the cap", unsized.origin() + "/", 4999, false, Kind::TooLarge, 0},
        {"unsized streamed body over the cap", unsized.origin() + "/", 4096, true, Kind::TooLarge, 0},
        {"HEAD of a body over the cap", plain("/kb.bin"), 10, false, {}, 0, "HEAD"},
    };
    HttpClient client(ca());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest req = get(c.url);
        req.maxBodyBytes = c.cap;
        req.method = c.method;
        QByteArray streamed;
        int streamedStatus = 0;
        if (c.streamed)
            req.onChunk = [&](int status, QByteArrayView chunk) {
                streamedStatus = status;
                streamed.append(chunk);
                return true;
            };
        const HttpResponse r = fetch(client, std::move(req));
        EXPECT_EQ(kindName(r.error), c.error ? kindName(HttpError{*c.error, {}}) : "none")
            << (r.error ? r.error->text.toStdString() : "");
        // A streamed body may have delivered some chunks before the cap was hit, so nothing is
        // asserted about the bytes of a failed row.
        if (c.error) continue;
        if (c.streamed) {
            // With a chunk sink the bytes go to the sink alone; a copy in the response as well
            // would hold the whole body in memory.
            EXPECT_TRUE(r.body.isEmpty());
            EXPECT_EQ(size_t(streamed.size()), c.bytes);
            EXPECT_EQ(streamedStatus, 200);
        } else {
            EXPECT_EQ(size_t(r.body.size()), c.bytes);
        }
    }
}

TEST_F(HttpClientTest, StopsWhenTheChunkSinkSaysSo) {
    nginx_->put("big.bin", srsBody(1 << 20));
    HttpClient client(ca());
    HttpRequest req = get(plain("/big.bin"));
    qint64 seen = 0;
    // Returning false asks the client to stop. The chunk that brings the total to 1000 or more is
    // the last one wanted, and the body of 1048576 bytes is large enough that `seen` staying below
    // it proves the transfer was cut.
    req.onChunk = [&](int, QByteArrayView chunk) {
        seen += chunk.size();
        return seen < 1000;
    };
    const HttpResponse r = fetch(client, std::move(req));
    EXPECT_EQ(kindName(r.error), "Aborted");
    EXPECT_LT(seen, 1 << 20);
}

TEST_F(HttpClientTest, ReportsTheFinalHeadBeforeItsBody) {
    // The body is sent only once the head was reported: a head sink that waited for the body would
    // see the answer cut short.
    std::atomic<bool> headSeen{false};
    LoopbackServer server([&](int fd, const std::atomic<bool>& stop) {
        readHead(fd, stop);
        writeAll(fd, "HTTP/1.1 200 OK\r\nX-Kind: stream\r\nContent-Length: 4\r\n\r\n");
        // Holds the body back for up to 300 × 10 ms, about three seconds. If the head has not been
        // reported by then, the connection closes with 0 of the promised 4 bytes sent and the row
        // fails instead of hanging.
        for (int i = 0; i < 300 && !stop && !headSeen; ++i) std::this_thread::sleep_for(10ms);
        if (headSeen) writeAll(fd, "body");
    });
    struct Case {
        const char* name;
        std::string url;
        std::vector<std::string> events;
    };
    // The row for `server` has to come first: headSeen is never reset, and once any row has set it
    // the server would send the body without waiting.
    const Case cases[] = {
        {"head, then body", server.origin() + "/", {"head 200 stream", "body body"}},
        {"only the final answer after redirects", plain("/hop1"), {"head 200 ", "body final body"}},
    };
    HttpClient client(ca());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest req = get(c.url);
        std::vector<std::string> events;
        // For /hop1 a single head event is expected, so the 302, 301 and 307 on the way must not
        // reach this sink. That answer has no X-Kind header, which is why its event ends in a
        // space.
        req.onHead = [&](int status, const QList<harlix::HttpHeader>& headers) {
            std::string kind;
            for (const harlix::HttpHeader& h : headers)
                if (h.name == "X-Kind") kind = h.value.toStdString();
            events.push_back("head " + std::to_string(status) + " " + kind);
            headSeen = true;
        };
        req.onChunk = [&](int, QByteArrayView chunk) {
            events.push_back("body " + chunk.toByteArray().toStdString());
            return true;
        };
        const HttpResponse r = fetch(client, std::move(req));
        EXPECT_EQ(kindName(r.error), "none");
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(HttpClientTest, EndsSilentServersByTheirTimeLimits) {
    LoopbackServer silent([](int fd, const std::atomic<bool>& stop) {
        readHead(fd, stop);
        idleUntilStopped(stop);
    });
    LoopbackServer stallsAfterHead([](int fd, const std::atomic<bool>& stop) {
        readHead(fd, stop);
        writeAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf");
        idleUntilStopped(stop);
    });
    // The pause of 800 ms is longer than the 400 ms response limit and shorter than the 3 s
    // receive limit of the rows that use it. The head is sent at once, so a response limit that
    // wrongly ran on into the body would show up here.
    LoopbackServer slowBody([](int fd, const std::atomic<bool>& stop) {
        readHead(fd, stop);
        writeAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nslow");
        std::this_thread::sleep_for(800ms);
        writeAll(fd, "body");
    });
    struct Case {
        const char* name;
        std::string url;
        std::chrono::milliseconds response, receive, total;
        std::optional<Kind> error;
        int status;
    };
    // A limit of 0ms must not end a request: the slow body has a receive limit of 0ms in one row
    // and still has to arrive whole. The silent server is cut off once by the response limit and
    // once by the total limit, with the other one out of reach.
    const Case cases[] = {
        {"no answer within the response limit", silent.origin() + "/", 200ms, 0ms, 20s, Kind::Timeout, 0},
        {"no answer within the total limit", silent.origin() + "/", 0ms, 0ms, 200ms, Kind::Timeout, 0},
        {"body stalls past the receive limit", stallsAfterHead.origin() + "/", 0ms, 200ms, 20s, Kind::Timeout,
         200},
        {"a slow body is not bound by the response limit", slowBody.origin() + "/", 400ms, 0ms, 20s, {}, 200},
        {"a slow body within the receive limit", slowBody.origin() + "/", 0ms, 3s, 20s, {}, 200},
    };
    HttpClient client(ca());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest req = get(c.url);
        req.responseTimeout = c.response;
        req.receiveTimeout = c.receive;
        req.totalTimeout = c.total;
        const HttpResponse r = fetch(client, std::move(req));
        EXPECT_EQ(kindName(r.error), c.error ? kindName(HttpError{*c.error, {}}) : "none")
            << (r.error ? r.error->text.toStdString() : "");
        // Checked on failures too: a body that stalls after its head keeps the status 200 beside
        // the Timeout error, while a server that never answered leaves 0.
        EXPECT_EQ(r.status, c.status);
        if (!c.error) {
            EXPECT_EQ(r.body, "slowbody");
        }
    }
}

TEST_F(HttpClientTest, GivesUpAConnectionThatIsNeverAccepted) {
    // A listener whose accept queue is full drops further connection attempts on the floor.
    LoopbackServer full(nullptr, "127.0.0.2", 0);
    std::vector<int> fillers;
    // On Linux a backlog of 0 still leaves room for one finished connection, and the further
    // attempts make sure that this place is taken. The sockets are non-blocking, because a
    // blocking connect would hang the test on the full queue.
    for (int i = 0; i < 4; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(full.port()));
        inet_pton(AF_INET, "127.0.0.2", &sa.sin_addr);
        ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        fillers.push_back(fd);
    }
    // The first filler's handshake puts it into the queue; once it is connected the queue is full.
    pollfd first{fillers.front(), POLLOUT, 0};
    ASSERT_EQ(::poll(&first, 1, 2000), 1) << "the first filler never connected";
    HttpClient client(ca());
    HttpRequest req = get(full.origin() + "/");
    req.connectTimeout = 300ms;
    const HttpResponse r = fetch(client, std::move(req));
    // Closed only after the fetch, so that the fillers hold the queue for as long as the client is
    // trying.
    for (int fd : fillers) ::close(fd);
    EXPECT_EQ(kindName(r.error), "Timeout") << (r.error ? r.error->text.toStdString() : "");
    // The total limit of 20 s would be reported as Timeout as well, so the text is what shows that
    // the connect limit ended the request.
    if (r.error) {
        EXPECT_TRUE(r.error->text.startsWith("no connection")) << r.error->text.toStdString();
    }
}

TEST_F(HttpClientTest, CancelsBeforeAndDuringTheExchange) {
    LoopbackServer silent([](int fd, const std::atomic<bool>& stop) {
        readHead(fd, stop);
        idleUntilStopped(stop);
    });
    HttpClient client(ca());

    {
        SCOPED_TRACE("fired before sending");
        HttpRequest req = get(silent.origin() + "/");
        req.cancel.cancel();
        const HttpResponse r = fetch(client, std::move(req));
        EXPECT_EQ(kindName(r.error), "Cancelled");
    }
    {
        SCOPED_TRACE("fired while waiting for the answer");
        HttpRequest req = get(silent.origin() + "/");
        // The handle is taken as a parameter by value, so it lives in the coroutine's frame across
        // the wait. The test relies on copies of a handle sharing one state: this copy is made
        // before the request is moved away and still has to cancel it.
        auto cancelSoon = [](harlix::HttpCancel cancel) -> QCoro::Task<void> {
            auto pause = QCoro::sleepFor(150ms);
            co_await pause;
            cancel.cancel();
        };
        auto cancelling = cancelSoon(req.cancel);
        const HttpResponse r = fetch(client, std::move(req));
        EXPECT_EQ(kindName(r.error), "Cancelled");
        // A cancelled request must also leave the client's count, not merely return its answer.
        EXPECT_EQ(client.running(), 0);
    }
    {
        SCOPED_TRACE("fired from the chunk sink");
        nginx_->put("big.bin", srsBody(1 << 20));
        HttpRequest req = get(plain("/big.bin"));
        harlix::HttpCancel cancel = req.cancel;
        // The sink returns true on purpose: false would end the transfer as Aborted, and the
        // cancellation has to be what ends it.
        req.onChunk = [cancel](int, QByteArrayView) {
            cancel.cancel();
            return true;
        };
        const HttpResponse r = fetch(client, std::move(req));
        EXPECT_EQ(kindName(r.error), "Cancelled");
    }
    // The one connection comes from the second block: the first must end before connecting, and
    // the third talks to nginx.
    EXPECT_EQ(silent.accepted(), 1) << "a request cancelled before sending still connected";
}

TEST_F(HttpClientTest, EndsRequestsInFlightWhenTheClientGoes) {
    LoopbackServer silent([](int fd, const std::atomic<bool>& stop) {
        readHead(fd, stop);
        idleUntilStopped(stop);
    });
    qtApp();
    auto* client = new HttpClient(ca());
    auto task = client->send(get(silent.origin() + "/"));
    // The timer fires inside the event loop that waitFor() runs, so the client is destroyed while
    // its request is waiting for an answer. The coroutine must still be resumed with a result, or
    // the wait below would not end.
    QTimer::singleShot(150ms, [client] { delete client; });
    const HttpResponse r = QCoro::waitFor(std::move(task));
    EXPECT_EQ(kindName(r.error), "Cancelled");
}

TEST_F(HttpClientTest, EndsATlsRequestStillWaitingForTheRootsWhenTheClientGoes) {
    qtApp();
    auto* client = new HttpClient(ca());
    // The coroutine starts running inside send(), so the request already counts as running on the
    // next line, before the event loop has turned once. Deleting the client straight away
    // therefore meets the request at its earliest stage.
    auto task = client->send(get(tls("/final.txt")));  // the roots take milliseconds to read
    EXPECT_EQ(client->running(), 1);
    delete client;
    const HttpResponse r = QCoro::waitFor(std::move(task));
    EXPECT_EQ(kindName(r.error), "Cancelled");
    EXPECT_EQ(r.error ? r.error->text.toStdString() : "", "HTTP client closed");
}

// A forward proxy that only speaks CONNECT, like the engine's mixed inbound does for https.
class ConnectProxy {
public:
    explicit ConnectProxy(std::string answer = "HTTP/1.1 200 Connection established\r\n\r\n")
        : server_([this, answer](int fd, const std::atomic<bool>& stop) { serve(fd, stop, answer); },
                  "127.0.0.3") {}
    std::string url() const { return "http://127.0.0.3:" + std::to_string(server_.port()); }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // The request line is recorded before the answer is written, so a test that has its response
    // can count on finding the line in requests().
    void serve(int fd, const std::atomic<bool>& stop, const std::string& answer) {
        const std::string head = readHead(fd, stop);
        const std::string line = head.substr(0, head.find("\r\n"));
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(line);
        }
        writeAll(fd, answer);
        if (answer.find(" 200 ") == std::string::npos) return;
        const std::string target = line.substr(8, line.find(' ', 8) - 8);  // "CONNECT host:port HTTP/1.1"
        const auto colon = target.rfind(':');
        int up = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(std::stoi(target.substr(colon + 1))));
        inet_pton(AF_INET, target.substr(0, colon).c_str(), &sa.sin_addr);
        if (::connect(up, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) relay(fd, up, stop);
        ::close(up);
    }
    // Copies bytes both ways without looking at them, so TLS runs end to end between client and
    // site. The tunnel ends as soon as either side closes; a hang-up or error also leads to the
    // read, whose result of 0 or less is what ends the loop.
    static void relay(int a, int b, const std::atomic<bool>& stop) {
        char buf[16384];
        while (!stop) {
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t n = ::read(p[i].fd, buf, sizeof buf);
                if (n <= 0) return;
                writeAll(i == 0 ? b : a, std::string(buf, size_t(n)));
            }
        }
    }

    std::mutex mutex_;
    std::vector<std::string> requests_;
    LoopbackServer server_;  // last: its threads use the members above
};

TEST_F(HttpClientTest, GoesThroughTheRequestsProxy) {
    ConnectProxy proxy;
    ConnectProxy refusing("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    // A port that was free a moment ago stands for a proxy that is not running. The failure has to
    // be reported as Proxy and not as Connect, which would point at the target site.
    const std::string gone = "http://127.0.0.3:" + std::to_string(t::freePort("127.0.0.3"));
    struct Case {
        const char* name;
        std::string proxy;
        std::optional<Kind> error;
    };
    const Case cases[] = {
        {"tunnel", proxy.url(), {}},
        {"proxy refuses the tunnel", refusing.url(), Kind::Proxy},
        {"no proxy listening", gone, Kind::Proxy},
    };
    HttpClient client(ca());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest req = get(tls("/final.txt"));
        req.proxy = QString::fromStdString(c.proxy);
        const HttpResponse r = fetch(client, std::move(req));
        EXPECT_EQ(kindName(r.error), c.error ? kindName(HttpError{*c.error, {}}) : "none")
            << (r.error ? r.error->text.toStdString() : "");
        if (!c.error) {
            EXPECT_EQ(r.body, "final body");
        }
    }
    const std::string expected = "CONNECT 127.0.0.2:" + std::to_string(nginx_->port(1)) + " HTTP/1.1";
    // Exactly one CONNECT is expected, naming the host and port of the URL, as a single row goes
    // through this proxy; the refused tunnel is recorded by the other one.
    EXPECT_EQ(proxy.requests(), std::vector<std::string>{expected});
}

TEST_F(HttpClientTest, RunsManyRequestsAtOnce) {
    constexpr int kCount = 24;
    for (int i = 0; i < kCount; ++i) nginx_->put("many/" + std::to_string(i), "body " + std::to_string(i));
    HttpClient client(ca());
    // The coroutine reads its captures through the lambda object, so the lambda must stay alive
    // until the coroutine is done; it is a named local for that reason.
    auto all = [&]() -> QCoro::Task<std::vector<HttpResponse>> {
        std::vector<QCoro::Task<HttpResponse>> tasks;
        for (int i = 0; i < kCount; ++i)
            tasks.push_back(client.send(get((i % 2 ? tls("/many/") : plain("/many/")) + std::to_string(i))));
        // All tasks are started before the first is awaited, so the full 24 must be running here.
        // A client that queued requests without counting them, or ran them one by one, would fail
        // this.
        EXPECT_EQ(client.running(), kCount);
        std::vector<HttpResponse> out;
        // Awaited in the order they were started, whatever order they finish in, so the response
        // at index i belongs to request i. Odd indices went over TLS and even ones over plain
        // HTTP.
        for (auto& task : tasks) {
            HttpResponse r = co_await task;  // no temporary inside the co_await expression
            out.push_back(std::move(r));
        }
        co_return out;
    };
    qtApp();
    const auto responses = QCoro::waitFor(all());
    ASSERT_EQ(responses.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(responses[i].ok());
        EXPECT_EQ(responses[i].body.toStdString(), "body " + std::to_string(i));
    }
}

TEST_F(HttpClientTest, SendsTheRequestAsGiven) {
    std::mutex mutex;
    std::vector<std::string> seen;
    // The recorder is declared after the mutex and the vector it uses, so its threads are joined
    // before those two are destroyed.
    LoopbackServer recorder([&](int fd, const std::atomic<bool>& stop) {
        std::string got = readHead(fd, stop);
        const auto lengthAt = got.find("Content-Length: ");
        if (lengthAt != std::string::npos) {
            // "Content-Length: " is 16 characters long, and stoul stops at the line break after
            // the digits. Part of the body may already have come with the head, so only the bytes
            // missing behind the blank line are read.
            const size_t want = std::stoul(got.substr(lengthAt + 16));
            const size_t bodyAt = got.find("\r\n\r\n") + 4;
            char buf[4096];
            while (got.size() - bodyAt < want) {
                ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, size_t(n));
            }
        }
        {
            std::lock_guard lock(mutex);
            // Stored before the answer goes out; by the time fetch() returns, the last entry is
            // the request of the current row.
            seen.push_back(got);
        }
        writeAll(fd, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    });
    struct Case {
        const char* name;
        QByteArray method;
        QList<harlix::HttpHeader> headers;
        QByteArray body;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // The expected strings include their line breaks, so a header with a longer value would not
    // match by accident. The length of 7 is that of {"a":1}, and the leading blank line in
    // "\r\n\r\nx" pins the body to the end of the head.
    const Case cases[] = {
        {"plain GET has no User-Agent",
         "GET",
         {},
         {},
         {"GET /path?q=1 HTTP/1.1\r\n"},
         {"User-Agent", "Expect"}},
        {"headers as given",
         "GET",
         {{"X-Token", "abc"}, {"User-Agent", "Harlix"}},
         {},
         {"X-Token: abc\r\n", "User-Agent: Harlix\r\n"},
         {}},
        {"POST with a body",
         "POST",
         {{"Content-Type", "application/json"}},
         "{\"a\":1}",
         {"POST /path?q=1 HTTP/1.1\r\n", "Content-Length: 7\r\n", "\r\n\r\n{\"a\":1}"},
         {"Expect"}},
        {"PUT with a body", "PUT", {}, "x", {"PUT /path?q=1 HTTP/1.1\r\n", "\r\n\r\nx"}, {}},
    };
    HttpClient client(ca());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest req = get(recorder.origin() + "/path?q=1");
        req.method = c.method;
        req.headers = c.headers;
        req.body = c.body;
        const HttpResponse r = fetch(client, std::move(req));
        ASSERT_TRUE(r.ok()) << r.error->text.toStdString();
        EXPECT_EQ(r.status, 204);
        std::string got;
        {
            std::lock_guard lock(mutex);
            ASSERT_FALSE(seen.empty());
            got = seen.back();
        }
        for (const auto& s : c.present)
            EXPECT_NE(got.find(s), std::string::npos) << s << " missing in\n" << got;
        for (const auto& s : c.absent)
            EXPECT_EQ(got.find(s), std::string::npos) << s << " present in\n" << got;
    }
}

TEST_F(HttpClientTest, RefusesRequestsThatCannotBeSentAsGiven) {
    struct Case {
        const char* name;
        std::string url;
        QList<harlix::HttpHeader> headers;
        std::optional<harlix::HttpPin> pin;
        QByteArray method = "GET";
    };
    // The rows on /final.txt would succeed but for the one field they spoil, so the refusal is due
    // to that field. Written out unchecked, the value "1\r\nX-Injected: 2" would become a second
    // header, and the method "GET /evil" would put another path into the request line.
    const Case cases[] = {
        {"ftp URL", "ftp://127.0.0.2/file", {}, {}},
        {"file URL", "file:///etc/passwd", {}, {}},
        {"no host", "http:///path", {}, {}},
        {"header value with a line break", plain("/final.txt"), {{"X-A", "1\r\nX-Injected: 2"}}, {}},
        {"header name with a colon", plain("/final.txt"), {{"X-A: b", "1"}}, {}},
        {"method with a space", plain("/final.txt"), {}, {}, "GET /evil"},
        {"pin with a space", plain("/final.txt"), {}, harlix::HttpPin{"127.0.0.2 x", 0}},
        {"pin with a colon", plain("/final.txt"), {}, harlix::HttpPin{"a:b", 0}},
    };
    HttpClient client(ca());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest req = get(c.url);
        req.headers = c.headers;
        req.pin = c.pin;
        req.method = c.method;
        const HttpResponse r = fetch(client, std::move(req));
        EXPECT_EQ(kindName(r.error), "InvalidRequest");
    }
}

}  // namespace
