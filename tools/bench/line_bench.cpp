// The line check's wall time in a network namespace of the benchmark's own: every target behind a
// route into a TUN device nobody reads (each probe waits out its time-out), and every target a
// listener on loopback. Prints the figures beside their goals.
#include "core/line_quality.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace harlix;

namespace {

// Runs the command through a shell and gives true only for exit status 0. A missing tool and a
// failed command look the same, and output is discarded, so the caller prints its own message.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A listening socket on address that nobody accepts from; its port, or 0.
int listenOn(const char* address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 here, so bind lets the kernel pick a free one; that is why the address is
    // read back afterwards.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &sa.sin_addr);
    // The kernel completes handshakes without an accept, but each one stays in the queue: 20 runs
    // of three rounds leave 60 per listener, within the backlog of 64.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 64) != 0)
        return 0;
    socklen_t length = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    return ntohs(sa.sin_port);  // kept open for the program's life
}

struct Timing {
    double ms = 0;
    LineLevel level = LineLevel::offline;
    int present = 0;
};

// Takes the targets by value so that the coroutine owns them across its suspension.
QCoro::Task<Timing> timeOnce(LineTargets targets) {
    QElapsedTimer clock;
    clock.start();
    auto measuring = LineQuality::measureSamples(std::move(targets));
    const LineSamples samples = co_await measuring;
    Timing t;
    t.level = LineQuality::classifyLine(samples.domestic, samples.international);
    // Read after classifying but before the samples are counted, so the counting below is not in
    // the figure.
    t.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    for (const auto* group : {&samples.domestic, &samples.international})
        for (const auto& list : *group)
            for (const LineSample& s : list) t.present += s ? 1 : 0;
    co_return t;
}

// Runs the check one at a time, each to its end. The goal is judged on the worst run, not on the
// median.
void report(const char* name, int runs, const LineTargets& targets, double goalMs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const Timing t = QCoro::waitFor(timeOnce(targets));
        times.push_back(t.ms);
        std::printf("%-10s run %2d: %8.1f ms, %2d of 21 samples present, %s\n", name, i + 1, t.ms, t.present,
                    qPrintable(lineLevelName(t.level)));
        // Flushed after every run because a dropped run lasts about 8 seconds, and piped output
        // would otherwise sit in the buffer.
        std::fflush(stdout);
    }
    // After sorting, the last entry is the worst and the middle index is the median: entry 1 of 3
    // runs, entry 10 (the upper middle) of 20.
    std::sort(times.begin(), times.end());
    const double worst = times.back();
    std::printf("%-10s median %8.1f ms, worst %8.1f ms, goal <= %.0f ms: %s\n", name, times[times.size() / 2],
                worst, goalMs, worst <= goalMs ? "met" : "MISSED");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists: the whole process moves to a namespace of its own.
    if (::unshare(CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "line_bench needs root for a network namespace: %s\n", std::strerror(errno));
        return 2;
    }
    // A new namespace starts with loopback down and no routes. The order matters: tun0 must exist
    // and be up before a route can point at it.
    if (!run("ip link set lo up") || !run("ip tuntap add tun0 mode tun") ||
        !run("ip addr add 10.98.0.1/30 dev tun0") || !run("ip link set tun0 up") ||
        !run("ip route add 10.99.0.0/24 dev tun0")) {
        std::fprintf(stderr, "line_bench could not set up its namespace with `ip`\n");
        return 2;
    }
    QCoreApplication app(argc, argv);

    LineTargets dropped;
    for (int i = 1; i <= 3; ++i) dropped.domestic.push_back({QStringLiteral("10.99.0.%1").arg(i), 443});
    for (int i = 4; i <= 7; ++i) dropped.international.push_back({QStringLiteral("10.99.0.%1").arg(i), 443});

    LineTargets answering;
    const char* addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5",
                               "127.0.0.6", "127.0.0.7", "127.0.0.8"};
    // Each target gets a loopback address and listener of its own; the first three are domestic
    // and the other four international, the same split as the dropped set.
    for (int i = 0; i < 7; ++i) {
        const int port = listenOn(addresses[i]);
        if (port == 0) {
            std::fprintf(stderr, "line_bench cannot listen on %s\n", addresses[i]);
            return 2;
        }
        (i < 3 ? answering.domestic : answering.international)
            .push_back({QString::fromLatin1(addresses[i]), port});
    }

    // Pauses fall only between rounds, hence one fewer than the rounds: 3 x 2500 + 2 x 250 = 8000
    // ms. The dropped goal adds 5 percent, giving 8400 ms.
    const double limitMs = LineQuality::kRounds * static_cast<double>(LineQuality::kConnectTimeout.count()) +
                           (LineQuality::kRounds - 1) * static_cast<double>(LineQuality::kRoundPause.count());
    std::printf("three rounds of seven probes; limit 3 x 2.5 s + 2 x 0.25 s = %.0f ms\n", limitMs);
    report("dropped", 3, dropped, 1.05 * limitMs);
    report("loopback", 20, answering, 600);
    return 0;
}
