// The OpenVPN probe's own cost against real servers on loopback (plain, tls-auth with SHA-256 and
// a key direction, tls-crypt), ten probes at a time. Each probe's delay is set against this
// program's blocking exchange of the same kind of packet with the same server in the same run, and
// a 5 ms ticker records the longest the event loop was held. Runs in a network namespace of its
// own, so it needs root, `ip` and openvpn; prints its figures, asserts nothing.
#include "vpn_core/measure/openvpn_ping.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace harlix;
using namespace std::chrono_literals;

namespace {

// Per kind this makes 10 x 10 = 100 probes and 10 x 5 = 50 blocking exchanges.
constexpr int kRounds = 10;
constexpr int kAtOnce = 10;
constexpr int kRawPerRound = 5;

// One server setup with its results. The server and client directives must describe the same
// control-channel protection as wrap, or the blocking exchange and the probe would not measure the
// same kind of packet.
struct Kind {
    const char* name = "";
    int port = 0;
    std::string serverLines;  // the control channel's directives
    QString clientLines;
    std::shared_ptr<const OpenVpnPing::_Wrap> wrap;  // for this program's own exchange
    std::vector<double> rawMs;
    std::vector<double> overheadMs;
    std::vector<int> delays;
    int failures = 0;
    QString lastError;
    // Stays -1 until a server is started; the clean-up at the end skips values that are not
    // positive.
    pid_t pid = -1;
};

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Goes through a shell, which the check for openvpn relies on, since `command -v` is a shell
// builtin. Only exit status 0 counts as success.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// An empty list gives 0, so the table can still be printed when no measurement took place.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Picks a measured value without interpolating: for 100 values and p = 0.9 it is index 90, the
// 91st smallest. The min keeps p = 1 inside the list.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// One blocking hard-reset exchange from a fresh socket, as a probe makes it; milliseconds, or < 0.
double rawExchange(const Kind& kind) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Each recv waits at most one second, so a silent server ends the exchange with -1. An ignored
    // reply starts a new wait.
    timeval wait{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(kind.port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Built and wrapped before the clock starts, so the raw figure leaves out the cost of making
    // the request. Every call uses fresh random bytes for the session, so the server sees a new
    // client.
    const QByteArray packet =
        kind.wrap->clientHardReset(OpenVpnPing::_rng(8), 1, static_cast<quint32>(std::time(nullptr)));
    char reply[2048];
    const auto start = std::chrono::steady_clock::now();
    double ms = -1;
    if (::sendto(fd, packet.constData(), static_cast<size_t>(packet.size()), 0,
                 reinterpret_cast<sockaddr*>(&to), sizeof to) == packet.size()) {
        for (;;) {
            const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
            if (n < 0) break;
            // A datagram that does not pass the wrap's check is ignored and the wait goes on.
            // Checking the accepted reply is part of the measured time.
            if (kind.wrap->classify(QByteArrayView(reply, n)) != OpenVpnReplyVerdict::ok) continue;
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    ::close(fd);
    return ms;
}

// Writes the kind's configuration and starts openvpn on it as a child process. The index gives
// each server a tunnel subnet of its own, so the three can run side by side.
pid_t startServer(const QTemporaryDir& dir, const Kind& kind, int index) {
    const std::string folder = dir.path().toStdString();
    const std::string conf = folder + "/" + kind.name + ".conf";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the child can read it. The self-signed certificate serves as both CA and server
    // certificate.
    std::ofstream(conf) << "local 127.0.0.1\nport " << kind.port << "\nproto udp\ndev tun\ntopology subnet\n"
                        << "server 10.77." << index << ".0 255.255.255.0\n"
                        << "ca " << folder << "/cert.pem\ncert " << folder << "/cert.pem\nkey " << folder
                        << "/key.pem\ndh none\nverb 1\n"
                        // The default answers 100 new sessions per 10 s; the run makes more.
                        << "connect-freq-initial 100000 1\n"
                        << kind.serverLines;
    const pid_t pid = ::fork();
    // The child ends in exec or _exit and never returns, so it cannot run the parent's
    // destructors, one of which removes the temporary directory.
    if (pid == 0) {
        const std::string log = folder + "/" + kind.name + ".log";
        // Both streams share one log, which main prints if the server never answers. The first
        // open empties it and the second appends.
        std::freopen(log.c_str(), "w", stdout);
        std::freopen(log.c_str(), "a", stderr);
        ::execlp("openvpn", "openvpn", "--config", conf.c_str(), nullptr);
        ::_exit(127);
    }
    return pid;
}

// Gaps between the ticks of a 5 ms timer: how long the event loop was held.
struct LoopWatch {
    // The timer's own interval is part of each gap, so an idle loop already reads about 5 ms.
    QElapsedTimer sinceTick;
    double longestGapMs = 0;
    // This program's own blocking exchanges hold the loop too; they are not the probe's.
    void skip() { sinceTick.restart(); }
};

// Holds references across its suspensions, so both arguments must outlive the task; main keeps
// them alive by waiting for it to finish.
QCoro::Task<void> measure(std::vector<Kind>& kinds, LoopWatch& watch) {
    for (Kind& kind : kinds) {
        const QString profile =
            QStringLiteral("client\ndev tun\nproto udp\nremote 127.0.0.1 %1\n").arg(kind.port) +
            kind.clientLines;
        // The parse result is used unchecked, so the lines put together above must form a valid
        // profile.
        const OpenVpnProfile parsed = *OpenVpnProfile::parse(profile);
        for (int round = 0; round < kRounds; ++round) {
            // Blocking exchanges are repeated in every round, next to the probes, so both figures
            // see the same load on the machine.
            for (int i = 0; i < kRawPerRound; ++i) {
                const double ms = rawExchange(kind);
                if (ms >= 0) kind.rawMs.push_back(ms);
            }
            watch.skip();
            std::vector<QCoro::Task<PingResult>> probes;
            // A QCoro task starts running when it is called, so filling the vector puts all ten
            // probes in flight together. Awaiting them in order below does not serialise them.
            for (int i = 0; i < kAtOnce; ++i) probes.push_back(OpenVpnPing::probe(parsed, 2000ms));
            for (auto& probe : probes) {
                const PingResult r = co_await probe;
                if (r.delay) {
                    kind.delays.push_back(*r.delay);
                } else {
                    ++kind.failures;
                    kind.lastError = r.error.value_or(QString());
                }
            }
        }
        // Taken after the last round, so one median over all exchanges serves every probe. Delays
        // are whole milliseconds: a delay of 1 against a raw 0.25 gives 0.75, and a delay of 0
        // gives a negative overhead.
        const double raw = median(kind.rawMs);
        for (int d : kind.delays) kind.overheadMs.push_back(d - raw);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists: the whole process moves to a namespace of its own.
    if (::unshare(CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "openvpn_probe_bench needs root for a network namespace: %s\n",
                     std::strerror(errno));
        return 2;
    }
    if (!run("ip link set lo up") || !run("command -v openvpn")) {
        std::fprintf(stderr, "openvpn_probe_bench needs `ip` and openvpn\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // Makes an unencrypted elliptic-curve key with a matching self-signed certificate, then one
    // static key each for tls-auth and tls-crypt. All of it lives in the temporary directory.
    if (!run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
             "/CN=bench "
             "-keyout " +
             folder + "/key.pem -out " + folder + "/cert.pem") ||
        !run("openvpn --genkey secret " + folder + "/ta.key") ||
        !run("openvpn --genkey secret " + folder + "/tc.key")) {
        std::fprintf(stderr, "could not make the servers' keys\n");
        return 2;
    }
    const QString authKey = QString::fromStdString(readFile(folder + "/ta.key"));
    const QString cryptKey = QString::fromStdString(readFile(folder + "/tc.key"));

    std::vector<Kind> kinds(3);
    auto describe = [](Kind& kind, const char* name, int port, std::string serverLines, QString clientLines,
                       std::shared_ptr<const OpenVpnPing::_Wrap> wrap) {
        kind.name = name;
        kind.port = port;
        kind.serverLines = std::move(serverLines);
        kind.clientLines = std::move(clientLines);
        kind.wrap = std::move(wrap);
    };
    describe(kinds[0], "plain", 21194, "", "", std::make_shared<OpenVpnPing::_PlainWrap>());
    // The two ends need opposite key directions: 0 in the server's line, 1 in the client profile
    // and in this program's wrap. The digest has to agree in all three places as well.
    describe(kinds[1], "tls-auth", 21195, "tls-auth " + folder + "/ta.key 0\nauth SHA256\n",
             "auth SHA256\nkey-direction 1\n<tls-auth>\n" + authKey + "</tls-auth>\n",
             std::make_shared<OpenVpnPing::_TlsAuthWrap>(*OpenVpnStaticKey::parse(authKey),
                                                         OpenVpnDigest::sha256, 1));
    describe(kinds[2], "tls-crypt", 21196, "tls-crypt " + folder + "/tc.key\n",
             "<tls-crypt>\n" + cryptKey + "</tls-crypt>\n",
             std::make_shared<OpenVpnPing::_TlsCryptWrap>(*OpenVpnStaticKey::parse(cryptKey)));

    int index = 0;
    bool allUp = true;
    for (Kind& kind : kinds) {
        kind.pid = startServer(dir, kind, index++);
        // Ready when it answers a hard reset.
        bool up = false;
        // Up to 100 tries. A silent one costs the one-second receive time-out plus 0.1 s of sleep,
        // so a server that never starts is given up after about 110 seconds.
        for (int i = 0; i < 100 && !up; ++i) {
            up = rawExchange(kind) >= 0;
            if (!up) ::usleep(100'000);
        }
        if (!up) {
            std::fprintf(stderr, "%s server did not answer: %s\n", kind.name,
                         readFile(folder + "/" + kind.name + ".log").c_str());
            // The loop still goes on to the next kind, so one run reports every server that fails
            // to start.
            allUp = false;
        }
    }

    LoopWatch watch;
    QTimer ticker;
    // Coarse timers may drift from their interval, which would blur gaps this short.
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&watch] {
        watch.longestGapMs = std::max(watch.longestGapMs, watch.sinceTick.nsecsElapsed() / 1e6);
        watch.sinceTick.restart();
    });
    if (allUp) {
        watch.sinceTick.start();
        ticker.start(5);
        // Waiting runs an event loop, so the ticker fires whenever the probes leave the thread
        // free, and a late tick shows how long they held it.
        QCoro::waitFor(measure(kinds, watch));
        ticker.stop();
    }

    std::printf("OpenVPN probe, %d rounds of %d probes at a time per kind, servers on loopback\n", kRounds,
                kAtOnce);
    std::printf("%-10s %10s %12s %14s %12s %10s %9s\n", "kind", "raw ms", "probe ms", "overhead ms", "p90 ms",
                "max ms", "failures");
    for (const Kind& kind : kinds) {
        // Copied to double because median takes doubles while the probes report whole
        // milliseconds.
        std::vector<double> delays(kind.delays.begin(), kind.delays.end());
        std::printf(
            "%-10s %10.3f %12.1f %14.2f %12.2f %10.2f %9d\n", kind.name, median(kind.rawMs), median(delays),
            median(kind.overheadMs), percentile(kind.overheadMs, 0.9),
            kind.overheadMs.empty() ? 0.0 : *std::max_element(kind.overheadMs.begin(), kind.overheadMs.end()),
            kind.failures);
        if (kind.failures > 0) std::printf("  last failure: %s\n", qPrintable(kind.lastError));
    }
    std::printf("longest event-loop gap (ticker every 5 ms): %.2f ms\n", watch.longestGapMs);

    for (const Kind& kind : kinds) {
        // The check matters because kill treats 0 and -1 as groups of processes, not as one child.
        // Waiting after the signal reaps each server before the temporary directory is removed.
        if (kind.pid <= 0) continue;
        ::kill(kind.pid, SIGTERM);
        ::waitpid(kind.pid, nullptr, 0);
    }
    // Exit status 1 means that a server never answered; 2 is used above when the set-up itself
    // failed.
    return allUp ? 0 : 1;
}
