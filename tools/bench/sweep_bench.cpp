// Latency sweeps of 1,000 links, in the benchmark's own network namespace (run as root), where an
// nftables rule drops everything sent to 203.0.113.0/24:
//   direct  RealPing::pingBatch without an engine program: 100 live listeners, 900 dropped
//           addresses, Tcping's time-out at 200 ms; against ceil(1,000 / 10) x 0.2 s.
//   engine  1,000 live links through the stand-in engine to nginx over TLS; against 100 x the
//           median single delayResult. Three sweeps, each after a third of 101 single probes, so
//           that both sides meet the same load; the figure is the median sweep against the median
//           single. Also printed: the engine's start for 1,000 links timed alone, this process's
//           CPU per sweep, and the first pass less that start.
//   far     the engine section with the endpoint 20 ms away (a relay delays each way by 10 ms),
//           as real servers are; run alone.
//   probes  warm probes straight to the endpoint, no engine: one at a time, then ten at once,
//           each with this process's CPU per probe (what ten handshakes at once cost each other).
//   worst   the engine sweep with 900 dropped addresses and the default time-outs; against
//           ceil(1,000 / 10) x one attempt, and the attempts a dead server cost (counted by the
//           rule's counter of dropped connection attempts). Takes about ten minutes.
// A 10 ms timer measures how late the event loop runs meanwhile. Arguments: the sections to run
// (default: direct engine). Build singbox-standin beside this program; nginx and openssl on PATH.
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/measure/real_ping.h"
#include "vpn_core/measure/tcping.h"
#include "vpn_core/measure/warm_probe.h"

#include "delay_relay.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace harlix;
using namespace std::chrono_literals;

namespace {

constexpr int kLinks = 1000;
constexpr int kLive = 100;
constexpr char kDropped[] = "203.0.113";

int run(const std::string& command) { return std::system(command.c_str()); }

std::string output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// SYNs dropped so far (first sends and retransmissions alike).
long droppedAttempts() {
    const std::string text = output("nft list counter inet bench attempts 2>/dev/null");
    const auto at = text.find("packets ");
    return at == std::string::npos ? -1 : std::atol(text.c_str() + at + 8);
}

bool enterOwnNamespace() {
    // A mount namespace too, so that the system's root folder can gain the benchmark's CA.
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) return false;
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string rules = std::string("table inet bench {\n  counter attempts {}\n  chain out {\n") +
                              "    type filter hook output priority 0; policy accept;\n" + "    ip daddr " +
                              kDropped + ".0/24 tcp flags syn / syn,ack counter name attempts drop\n" +
                              "    ip daddr " + kDropped + ".0/24 drop\n  }\n}\n";
    std::ofstream("/tmp/harlix-sweep-bench.nft") << rules;
    return run("ip link set lo up") == 0 &&
           run(std::string("ip route add ") + kDropped + ".0/24 dev lo") == 0 &&
           run("nft -f /tmp/harlix-sweep-bench.nft") == 0;
}

// Listening sockets that take every connection and close it.
class Listeners {
public:
    explicit Listeners(int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof sa;
            ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
            ::listen(fd, 512);
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
            fds_.push_back(fd);
            ports_.push_back(ntohs(sa.sin_port));
            threads_.emplace_back([fd] {
                for (;;) {
                    const int c = ::accept(fd, nullptr, nullptr);
                    if (c < 0) return;
                    ::close(c);
                }
            });
        }
    }
    ~Listeners() {
        for (int fd : fds_) {
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
        for (std::thread& t : threads_) t.join();
    }
    int port(std::size_t i) const { return ports_[i % ports_.size()]; }

private:
    std::vector<int> fds_;
    std::vector<int> ports_;
    std::vector<std::thread> threads_;
};

// How late a 10 ms timer fires while the sweep runs.
class Lateness {
public:
    Lateness() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0) late_.push_back(static_cast<double>(now - last_) / 1e6 - 10.0);
            last_ = now;
        });
    }
    void start() {
        late_.clear();
        last_ = -1;
        clock_.start();
        timer_.start(10);
    }
    void stop() { timer_.stop(); }
    double worst() const { return late_.empty() ? 0 : *std::max_element(late_.begin(), late_.end()); }
    double p99() const {
        if (late_.empty()) return 0;
        std::vector<double> v = late_;
        std::sort(v.begin(), v.end());
        return v[static_cast<std::size_t>(0.99 * static_cast<double>(v.size() - 1))];
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    std::vector<double> late_;
};

struct SweepFigures {
    double seconds = 0;
    double firstPassSeconds = 0;
    int measured = 0;
    double cpuSeconds = 0;  // this process's, all threads
};

// Processor time the whole machine has spent busy so far (every process's: the engine's, nginx's).
double machineBusySecondsSoFar() {
    std::ifstream stat("/proc/stat");
    std::string cpu;
    long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
    stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq;
    return static_cast<double>(user + nice + system + irq + softirq) /
           static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double cpuSecondsSoFar() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

SweepFigures timedSweep(const QStringList& links, Lateness& lateness) {
    SweepFigures f;
    QElapsedTimer clock;
    lateness.start();
    const double cpuBefore = cpuSecondsSoFar();
    clock.start();
    const RealPing::Delays delays = QCoro::waitFor(RealPing::pingBatch(
        links, PingCancelToken{}, [](int, std::optional<int>) {}, [](int, QString) {},
        [&f, &clock] { f.firstPassSeconds = static_cast<double>(clock.elapsed()) / 1000.0; }));
    f.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    f.cpuSeconds = cpuSecondsSoFar() - cpuBefore;
    lateness.stop();
    f.measured = static_cast<int>(
        std::count_if(delays.begin(), delays.end(), [](const auto& d) { return d.has_value(); }));
    return f;
}

QString dropped(int i) { return QStringLiteral("%1.%2").arg(QLatin1String(kDropped)).arg(i % 250 + 1); }

QString vless(const QString& host, int port, int i) {
    return QStringLiteral("vless://11111111-2222-3333-4444-555555555555@%1:%2?security=none#n%3")
        .arg(host)
        .arg(port)
        .arg(i);
}

void direct(Lateness& lateness) {
    Listeners live(kLive);
    QStringList links;
    for (int i = 0; i < kLinks; ++i)
        links.append(i % 10 == 0
                         ? QStringLiteral("trojan://pw@127.0.0.1:%1#n%2").arg(live.port(i / 10)).arg(i)
                         : QStringLiteral("trojan://pw@%1:443#n%2").arg(dropped(i)).arg(i));
    Tcping::setTimeout(200ms);  // below the settings' floor, so not through applyPingTimeout
    const SweepFigures f = timedSweep(links, lateness);
    const double limit = std::ceil(kLinks / 10.0) * 0.2;
    std::printf("direct sweep: %d links, %d measured, %.2f s (limit %.1f s, ratio %.2f, goal <= 1.20)\n",
                kLinks, f.measured, f.seconds, limit, f.seconds / limit);
    std::printf("  event loop lateness of a 10 ms timer: worst %.1f ms, p99 %.1f ms (goal <= 50 ms)\n",
                lateness.worst(), lateness.p99());
}

// nginx over TLS on port 443 of the loopback addresses, for "localhost", serving the paths of the
// speed-test endpoint that sweeps use as static files. Several workers, as the public endpoint
// takes many handshakes at once: with one, the sweep would time nginx's own queue.
struct Endpoint {
    pid_t pid = -1;
    ~Endpoint() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

bool startEndpoint(const fs::path& dir, Endpoint& endpoint, int port) {
    fs::create_directories(dir / "www" / "cdn-cgi");
    std::ofstream(dir / "www" / "cdn-cgi" / "trace") << "fl=1\nh=localhost\n";
    std::ofstream(dir / "www" / "__down") << std::string(262144, 'x');
    const std::string d = dir.string();
    const std::string certs =
        "cd " + d +
        " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=bench-ca -keyout ca-key.pem -out ca.pem -addext "
        "basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign >/dev/null 2>&1"
        " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "
        "/CN=localhost -keyout key.pem -out req.csr >/dev/null 2>&1"
        " && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > san.ext"
        " && openssl x509 -req -in req.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 2 "
        "-extfile san.ext -out cert.pem >/dev/null 2>&1";
    if (run(certs) != 0) return false;
    std::ofstream(dir / "nginx.conf")
        << "daemon off;\nmaster_process on;\nworker_processes 8;\nerror_log " << d << "/error.log;\npid " << d
        << "/nginx.pid;\nevents { worker_connections 4096; }\nhttp {\n  access_log off;\n  "
           "client_body_temp_path "
        << d << ";\n  proxy_temp_path " << d << ";\n  fastcgi_temp_path " << d << ";\n  uwsgi_temp_path " << d
        << ";\n  scgi_temp_path " << d
        << ";\n  keepalive_requests 100000;\n  server {\n    listen 127.0.0.1:" << port << " ssl;\n"
        << "    listen [::1]:" << port << " ssl;\n    ssl_certificate " << d
        << "/cert.pem;\n    ssl_certificate_key " << d << "/key.pem;\n    root " << d << "/www;\n  }\n}\n";
    endpoint.pid = ::fork();
    if (endpoint.pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::execlp("nginx", "nginx", "-p", d.c_str(), "-c", (d + "/nginx.conf").c_str(), nullptr);
        ::_exit(127);
    }
    for (int i = 0; i < 100; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<std::uint16_t>(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        ::close(fd);
        if (up) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The times of single delayResult calls, one per link, through an engine started for the links;
// `busyMs`, when given, gains the machine's processor time for each of them.
std::vector<double> singleDelays(const QStringList& links, std::vector<double>* busyMs = nullptr) {
    std::vector<double> ms;
    if (!QCoro::waitFor(PingService::start(links))) return ms;
    for (int i = 0; i < links.size(); ++i) {
        QElapsedTimer clock;
        clock.start();
        const double busyBefore = machineBusySecondsSoFar();
        const PingResult r = QCoro::waitFor(PingService::delayResult(i));
        if (r.delay) ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (r.delay && busyMs) busyMs->push_back((machineBusySecondsSoFar() - busyBefore) * 1000.0);
    }
    QCoro::waitFor(PingService::stop(PingService::runNumber()));
    return ms;
}

double medianSingleDelay(const QStringList& links) { return median(singleDelays(links)); }

void engine(Lateness& lateness, const char* name) {
    constexpr int kSweeps = 3;
    constexpr int kSingles = 101;
    Listeners live(10);
    QStringList links;
    for (int i = 0; i < kLinks; ++i) links.append(vless(QStringLiteral("127.0.0.1"), live.port(i), i));
    // The part of a sweep that does not depend on the probes: the engine's start for every link.
    QElapsedTimer starting;
    starting.start();
    const bool started = QCoro::waitFor(PingService::start(links));
    const double startSeconds = static_cast<double>(starting.elapsed()) / 1000.0;
    QCoro::waitFor(PingService::stop(PingService::runNumber()));

    std::vector<double> singles;
    std::vector<double> busy;
    std::vector<double> sweeps;
    std::vector<double> firstPasses;
    for (int round = 0; round < kSweeps; ++round) {
        const int count = kSingles / kSweeps + (round < kSingles % kSweeps ? 1 : 0);
        const std::vector<double> some = singleDelays(links.mid(0, count), &busy);
        singles.insert(singles.end(), some.begin(), some.end());
        // Each sweep checks its fastest links for stalls afresh, as the first of a session does.
        RealPing::forgetStallChecks(links);
        const SweepFigures f = timedSweep(links, lateness);
        sweeps.push_back(f.seconds);
        firstPasses.push_back(f.firstPassSeconds);
        std::printf(
            "  sweep %d: %d measured, %.3f s (first pass %.3f s), %.2f s of this process's CPU; the "
            "%zu singles before it: median %.2f ms; event loop lateness worst %.1f ms, p99 %.1f ms\n",
            round + 1, f.measured, f.seconds, f.firstPassSeconds, f.cpuSeconds, some.size(), median(some),
            lateness.worst(), lateness.p99());
    }
    const double single = median(singles);
    const double sweep = median(sweeps);
    const double firstPass = median(firstPasses);
    const double limit = 100.0 * single / 1000.0;
    std::printf(
        "%s: %d live links, median of %d sweeps %.3f s (first pass %.3f s); median of %zu single "
        "delayResult %.2f ms; against 100 x that = %.3f s: ratio %.2f (first pass %.2f), goal <= 1.20\n",
        name, kLinks, kSweeps, sweep, firstPass, singles.size(), single, limit, sweep / limit,
        firstPass / limit);
    // The clock ticks of /proc/stat are 10 ms: the mean over the singles, not each one, is the figure.
    double busyMean = 0;
    for (double b : busy) busyMean += b / static_cast<double>(busy.size());
    // A probe is busy in several processes at once, so the floor is the machine's, not ten cores'.
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    const double busyFloor = kLinks * busyMean / 1000.0 / static_cast<double>(cores);
    std::printf(
        "  a single probe keeps the machine busy %.2f ms (all processes) of its %.2f ms: %d of them on %ld "
        "cores cannot take less than %.3f s, ratio %.2f\n",
        busyMean, single, kLinks, cores, busyFloor, busyFloor / limit);
    std::printf("  of which the engine's start for %d links, timed alone: %.3f s%s\n", kLinks, startSeconds,
                started ? "" : " (it did not start)");
    // The start and the stall checks cost the same however fast the probes are, so a faster probe
    // makes the ratio above worse; this is the part that 100 x one delay stands for.
    const double probing = firstPass - startSeconds;
    std::printf("  the probes alone (first pass less that start): about %.3f s, ratio %.2f\n", probing,
                probing / limit);
}

void worst(Lateness& lateness) {
    Listeners live(10);
    QStringList links;
    for (int i = 0; i < kLinks; ++i)
        links.append(i % 10 == 0 ? vless(QStringLiteral("127.0.0.1"), live.port(i), i)
                                 : vless(dropped(i), 443, i));
    const double single = medianSingleDelay(links.mid(0, 1) + QStringList{links[10], links[20]});
    // What one attempt of the pre-check leaves on the counter (a SYN and its retransmissions).
    ProxyProfile dead;
    dead.type = ProxyType::vless;
    dead.server = dropped(1);
    dead.port = 443;
    const long calibrating = droppedAttempts();
    QCoro::waitFor(RealPing::tcpReachable(dead));
    const double perAttempt = std::max(1L, droppedAttempts() - calibrating);
    const long before = droppedAttempts();
    std::printf("worst case: one pre-check attempt leaves %.0f SYNs on the counter; sweeping...\n",
                perAttempt);
    const SweepFigures f = timedSweep(links, lateness);
    const long attempts = droppedAttempts() - before;
    const double precheck = 2.5;
    const double attempt = precheck + single / 1000.0;
    const double limit = std::ceil(kLinks / 10.0) * attempt;
    std::printf(
        "worst case: %d links (%d dropped), default time-outs: %.1f s (first pass %.1f s); against "
        "ceil(%d / 10) x one attempt (pre-check %.1f s + engine probe %.0f ms) = %.1f s: ratio %.2f\n",
        kLinks, kLinks - kLive, f.seconds, f.firstPassSeconds, kLinks, precheck, single, limit,
        f.seconds / limit);
    std::printf("  a dead server cost %.2f attempts (%ld SYNs dropped, %.0f per attempt); %d measured\n",
                static_cast<double>(attempts) / perAttempt / (kLinks - kLive), attempts, perAttempt,
                f.measured);
    std::printf("  event loop lateness of a 10 ms timer: worst %.1f ms, p99 %.1f ms\n", lateness.worst(),
                lateness.p99());
    const long again = droppedAttempts();
    const SweepFigures repeat = timedSweep(links, lateness);
    std::printf("  the same sweep again within 120 s: %.1f s, %.2f attempts per dead server\n",
                repeat.seconds,
                static_cast<double>(droppedAttempts() - again) / perAttempt / (kLinks - kLive));
}

// What the engine sweep's probes cost without the engine: a handshake and three requests each.
void probes() {
    constexpr int kRounds = 50;
    const auto once = [] { return WarmProbe::run(5000ms, {}, QStringLiteral("DIRECT"), false, 2); };
    for (int i = 0; i < 10; ++i) QCoro::waitFor(once());  // the probe threads and their contexts
    QElapsedTimer clock;
    clock.start();
    double cpuBefore = cpuSecondsSoFar();
    int ok = 0;
    for (int i = 0; i < kRounds * 10; ++i) ok += QCoro::waitFor(once()).delay.has_value();
    std::printf("probes one at a time: %d of %d measured, %.2f ms each, %.2f ms of CPU each\n", ok,
                kRounds * 10, static_cast<double>(clock.nsecsElapsed()) / 1e6 / (kRounds * 10),
                (cpuSecondsSoFar() - cpuBefore) * 1000.0 / (kRounds * 10));
    clock.restart();
    cpuBefore = cpuSecondsSoFar();
    ok = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<QCoro::Task<PingResult>> running;
        for (int i = 0; i < 10; ++i) running.push_back(once());
        for (QCoro::Task<PingResult>& probe : running) ok += QCoro::waitFor(probe).delay.has_value();
    }
    std::printf("probes ten at once: %d of %d measured, %.2f ms a round of ten, %.2f ms of CPU each\n", ok,
                kRounds * 10, static_cast<double>(clock.nsecsElapsed()) / 1e6 / kRounds,
                (cpuSecondsSoFar() - cpuBefore) * 1000.0 / (kRounds * 10));
}

// The probes trust what the system's root folder holds, looked up on demand as a user's
// machine does; the benchmark's CA joins it there, in this mount namespace only, instead of
// through HARLIX_EXTRA_CA, which makes every connection copy the whole root list.
bool trustAsSystemRoot(const fs::path& dir) {
    const fs::path roots = dir / "roots";
    fs::create_directories(roots);
    for (const auto& entry : fs::directory_iterator("/etc/ssl/certs"))
        fs::copy(entry.path(), roots / entry.path().filename(), fs::copy_options::copy_symlinks);
    const std::string hash = output("openssl x509 -hash -noout -in " + (dir / "ca.pem").string());
    if (hash.size() < 8) return false;
    fs::copy_file(dir / "ca.pem", roots / (hash.substr(0, 8) + ".0"));
    return ::mount(roots.c_str(), "/etc/ssl/certs", nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known
    std::vector<std::string> sections(argv + 1, argv + argc);
    if (sections.empty()) sections = {"direct", "engine"};
    if (!enterOwnNamespace()) {
        std::fprintf(stderr, "needs root: a network namespace of its own with nftables\n");
        return 1;
    }
    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    if (!fs::exists(here / "singbox-standin")) {
        std::fprintf(stderr, "build singbox-standin beside this program\n");
        return 1;
    }
    char pattern[] = "/tmp/harlix-sweep-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    // The stand-in carries the protocols it cannot speak, so a plain listener stands for a server.
    fs::create_directories(dir / "engine");
    fs::copy_file(here / "singbox-standin", dir / "engine" / "sing-box");
    std::ofstream(dir / "engine" / "standin.json") << "{\"carry_unspoken\": true}";
    std::ofstream(dir / "builtin.json") << "{\"speedTestHost\": \"localhost\"}";
    ::setenv("HARLIX_BUILTIN", (dir / "builtin.json").c_str(), 1);
    ::setenv("HOME", dir.c_str(), 1);

    // "far": the endpoint behind a relay that delays each way by 10 ms, as a server 20 ms away,
    // for the whole run. On loopback a probe is all processor time, so ten at once on fewer cores
    // cost each other what a real server's distance would hide.
    const bool far = std::find(sections.begin(), sections.end(), "far") != sections.end();
    if (far && sections.size() > 1) {
        std::fprintf(stderr, "far runs alone: its endpoint is 20 ms away for every section\n");
        return 1;
    }
    Endpoint endpoint;
    if (!startEndpoint(dir, endpoint, far ? 8443 : 443)) {
        std::fprintf(stderr, "nginx did not start on 127.0.0.1\n");
        return 1;
    }
    std::unique_ptr<bench::DelayRelay> relay;
    if (far) {
        relay = std::make_unique<bench::DelayRelay>(std::vector<std::string>{"127.0.0.1", "::1"}, 443, 8443,
                                                    10ms);
        if (!relay->ok()) {
            std::fprintf(stderr, "the relay could not listen on port 443\n");
            return 1;
        }
    }
    if (!trustAsSystemRoot(dir)) {
        std::fprintf(stderr, "could not lay the CA into the system's root folder\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    Lateness lateness;
    for (const std::string& s : sections) {
        if (s == "direct") {
            ::setenv("TOLMAR_SINGBOX", (dir / "no-engine").c_str(), 1);
            direct(lateness);
            Tcping::setTimeout(6000ms);
        } else if (s == "probes") {
            probes();
        } else if (s == "engine" || s == "far" || s == "worst") {
            ::setenv("TOLMAR_SINGBOX", (dir / "engine" / "sing-box").c_str(), 1);
            if (s == "worst")
                worst(lateness);
            else
                engine(lateness, s == "far" ? "engine sweep, endpoint 20 ms away" : "engine sweep");
        } else {
            std::fprintf(stderr, "unknown section %s (direct, engine, far, probes, worst)\n", s.c_str());
        }
    }
    QCoro::waitFor(PingService::stop());
    fs::remove_all(dir);
    return 0;
}
