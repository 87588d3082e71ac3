// The direct probes against loopback servers, 10 at a time: a TCP listener, v2ray's VMess over
// WebSocket and dnsmasq. Each probe's delay is set against the benchmark's own plain-socket
// exchange with the same server in the same run, so that only the probe's own cost shows. A 5 ms
// timer measures how late the event loop runs meanwhile.
#include "vpn_core/measure/dns_ping.h"
#include "vpn_core/measure/real_ping.h"
#include "vpn_core/measure/tcping.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace harlix;

namespace {

// With 20 rounds this gives 200 probes of each kind.
constexpr int kConcurrent = 10;
constexpr int kRounds = 20;
constexpr char kAddress[] = "127.0.0.1";

sockaddr_in loopback(int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, kAddress, &sa.sin_addr);
    return sa;
}

// Binding to port 0 lets the kernel choose, and getsockname() reads the choice back into sa. The
// socket is closed before returning so that the server started next can bind the port itself.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa = loopback(0);
    socklen_t len = sizeof sa;
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// An outside server by pid, killed with the benchmark.
class Server {
public:
    // Blocks until the server accepts or 500 tries have failed, about 5 s with the 10 ms pauses;
    // ready() tells which. args is a copy owned by this call, so the pointers gathered in argv
    // stay valid up to the exec, and execvp() needs the null at the end.
    Server(std::vector<std::string> args, int port) : port_(port) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        // Ready once its TCP port accepts.
        for (int i = 0; i < 500 && !ready_; ++i) {
            // Each try takes a new socket, because the state of a socket after a failed connect()
            // is not specified.
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in sa = loopback(port);
            ready_ = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
            ::close(fd);
            if (!ready_) ::usleep(10000);
        }
    }
    // waitpid() blocks until the process is gone, so no zombie is left and the port is free
    // afterwards.
    ~Server() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return ready_; }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_;
    bool ready_ = false;
};

// A listener whose thread accepts and closes, so the backlog never fills.
class Acceptor {
public:
    // The socket listens and the port is known before the thread starts. A client can therefore
    // connect as soon as the constructor returns, since the kernel completes handshakes into the
    // backlog without waiting for accept().
    Acceptor() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa = loopback(0);
        socklen_t len = sizeof sa;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(fd_, 128);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                // The timeout makes the thread look at stop_ at least every 50 ms or so when
                // nobody connects; with an endless wait the destructor's join() could hang.
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) == 1) ::close(::accept(fd_, nullptr, nullptr));
            }
        });
    }
    // The join comes before the close, so the thread never polls a descriptor number that has been
    // closed and perhaps given to another file.
    ~Acceptor() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Returns a connected descriptor that the caller has to close, or -1 if the connection fails.
int plainConnected(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in sa = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The plain exchanges the probes are set against, each timed as the probe times its own.
double plainConnect(int port) {
    // Socket creation, connect and close all fall inside the measured time.
    const auto start = std::chrono::steady_clock::now();
    ::close(plainConnected(port));
    return msSince(start);
}

double plainUpgrade(int port, const std::string& path) {
    const int fd = plainConnected(port);
    const std::string request =
        "GET " + path +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    // The clock starts after the TCP connection is up, so only the upgrade request and its answer
    // are counted.
    const auto start = std::chrono::steady_clock::now();
    ::send(fd, request.data(), request.size(), 0);
    std::string head;
    char buffer[1024];
    // The answer's head may arrive in pieces, so reading goes on until the blank line that ends
    // it. A closed connection or an error ends the loop as well, and the time so far is returned.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    const double ms = msSince(start);
    ::close(fd);
    return ms;
}

// Times one UDP question and its answer, with the datagram built by DnsPing's own function before
// the clock starts. Without an answer it returns after about 2000 ms.
double plainQuery(int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in sa = loopback(port);
    const QByteArray query = DnsPing::_dnsQuery(0x4242);
    const auto start = std::chrono::steady_clock::now();
    ::sendto(fd, query.constData(), static_cast<std::size_t>(query.size()), 0,
             reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    char buffer[1500];
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) == 1) ::recv(fd, buffer, sizeof buffer, 0);
    const double ms = msSince(start);
    ::close(fd);
    return ms;
}

// Pairs a probe with the plain exchange it is compared to. probe hands back a task and lets the
// event loop run, while plain blocks the calling thread until it is done.
struct Kind {
    const char* name;
    std::function<QCoro::Task<PingResult>()> probe;
    std::function<double()> plain;
};

// Each probe ends up either in overPlain or in failures, so the two together make 200 per kind.
struct Figures {
    std::vector<double> overPlain;  // each probe's delay minus the plain exchange of its round
    int failures = 0;
    QString lastError;
};

// The loop's lateness while probes run: how much later than its 5 ms the timer fires. The plain
// exchanges block the loop on purpose, so the timer rests meanwhile.
class Lateness {
public:
    Lateness() {
        ticker_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            // A tick 12 ms after the one before counts as 7 ms late. An early tick gives a
            // negative number, which the maximum discards. The worst value is kept across stop()
            // and start().
            worst_ = std::max(worst_, std::chrono::duration<double, std::milli>(now - last_).count() - 5.0);
            last_ = now;
        });
    }
    // last_ is set anew, otherwise the pause since the previous stop() would count as lateness.
    void start() {
        last_ = std::chrono::steady_clock::now();
        ticker_.start(5);
    }
    void stop() { ticker_.stop(); }
    double worst() const { return worst_; }

private:
    QTimer ticker_;
    std::chrono::steady_clock::time_point last_;
    double worst_ = 0;
};

// Fills out with one round after another. The arguments are references held across suspensions, so
// the caller has to keep them alive until the task has finished, as main() does by waiting for it.
QCoro::Task<void> measure(const Kind& kind, Figures& out, Lateness& lateness) {
    for (int round = 0; round < kRounds; ++round) {
        // The plain exchange runs before the timer and the probes start, because it blocks the
        // thread they all share.
        const double plain = kind.plain();
        lateness.start();
        std::vector<QCoro::Task<PingResult>> running;
        // A QCoro task begins running when it is called, so all ten probes are under way before
        // the first one is awaited.
        for (int i = 0; i < kConcurrent; ++i) running.push_back(kind.probe());
        for (auto& task : running) {
            const PingResult r = co_await task;
            if (r.delay) {
                // A delay of 3 ms against a plain exchange of 0.4 ms is stored as 2.6. The result
                // is negative when the plain exchange was the slower one.
                out.overPlain.push_back(*r.delay - plain);
            } else {
                ++out.failures;
                out.lastError = r.error.value_or(QString());
            }
        }
        lateness.stop();
    }
}

// Picks the nearest rank from a sorted copy. For 200 values, 0.9 gives 0.9 * 199 + 0.5 = 179.6, so
// index 179, and 1.0 gives the last. An empty list gives 0, which is what a kind with nothing but
// failures prints.
double at(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(fraction * (values.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;

    Acceptor tcp;
    const int dnsPort = freePort();
    // dnsmasq has to stay in the foreground: a daemon would detach, and the pid from fork() would
    // no longer be the server's. The address rule answers every name locally and --no-resolv
    // leaves no upstream, so the network's speed plays no part.
    Server dns({"dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
                "--bind-interfaces", "--user=root", "--pid-file=", "--listen-address=127.0.0.1",
                "--port=" + std::to_string(dnsPort), "--address=/#/192.0.2.1"},
               dnsPort);
    const int wsPort = freePort();
    const QString config = dir.filePath(QStringLiteral("v2ray.json"));
    QFile file(config);
    file.open(QIODevice::WriteOnly);
    file.write(
        QStringLiteral(
            R"({"log":{"loglevel":"none"},"inbounds":[{"listen":"127.0.0.1","port":%1,)"
            R"("protocol":"vmess","settings":{"clients":[{"id":"b831381d-6324-4d53-ad4f-8cda48b30811"}]},)"
            R"("streamSettings":{"network":"ws","wsSettings":{"path":"/ws"}}}],)"
            R"("outbounds":[{"protocol":"freedom"}]})")
            .arg(wsPort)
            .toUtf8());
    // Closing flushes the text to disk before v2ray is started and reads it.
    file.close();
    Server ws({"v2ray", "-config", config.toStdString()}, wsPort);
    if (!dns.ready() || !ws.ready()) {
        std::fprintf(stderr, "probe_bench: dnsmasq or v2ray did not start\n");
        return 1;
    }

    ProxyProfile wsEntry;
    wsEntry.type = ProxyType::vmess;
    wsEntry.server = QString::fromLatin1(kAddress);
    wsEntry.port = wsPort;
    wsEntry.network = QStringLiteral("ws");
    wsEntry.path = QStringLiteral("/ws");
    // The lambdas refer to tcp, wsEntry and the ports by reference, so those locals have to
    // outlive the measurements.
    const Kind kinds[] = {
        {"TCP", [&] { return Tcping::pingResult(QString::fromLatin1(kAddress), tcp.port()); },
         [&] { return plainConnect(tcp.port()); }},
        {"WebSocket", [&] { return RealPing::_wsHandshake(wsEntry, std::chrono::seconds(5)); },
         [&] { return plainUpgrade(wsPort, "/ws"); }},
        {"DNS", [&] { return DnsPing::udp(QString::fromLatin1(kAddress), dnsPort); },
         [&] { return plainQuery(dnsPort); }},
    };

    // One object serves all three kinds, so the figure printed at the end is the worst of the
    // whole run.
    Lateness lateness;
    std::printf("%-10s %6s %10s %10s %10s %9s\n", "probe", "count", "median ms", "p90 ms", "max ms",
                "failures");
    bool within = true;
    for (const Kind& kind : kinds) {
        Figures figures;
        // waitFor() runs an event loop until the task is done, which is what drives the probes and
        // the 5 ms timer; app.exec() is not called.
        QCoro::waitFor(measure(kind, figures, lateness));
        const double median = at(figures.overPlain, 0.5);
        std::printf("%-10s %6zu %10.2f %10.2f %10.2f %9d\n", kind.name, figures.overPlain.size(), median,
                    at(figures.overPlain, 0.9), at(figures.overPlain, 1.0), figures.failures);
        if (figures.failures > 0) std::printf("  last failure: %s\n", figures.lastError.toUtf8().constData());
        // One kind with a median above 3 ms or a single failure settles the verdict. The 90th
        // percentile and the maximum are printed but not judged.
        within = within && median <= 3.0 && figures.failures == 0;
    }
    std::printf("event loop: worst lateness %.2f ms (budget 50 ms)\n", lateness.worst());
    // The verdict is only printed: the exit code is 0 either way, and 1 is kept for servers that
    // did not start.
    std::printf("%s\n", within && lateness.worst() <= 50.0 ? "within budget" : "OVER BUDGET");
    return 0;
}
