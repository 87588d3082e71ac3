// The first reply of the backend client when the current origin's address drops packets: the
// request waits out the 5 s connect time-out, the endpoint manager asks the four DNS-over-HTTPS
// servers at once and pins the answer, or moves to the next endpoint, and the request is sent
// again. Prints the time past the connect time-out (the failover's own cost) and how late a 5 ms
// timer ran meanwhile. Runs itself again inside a network namespace of its own (loopback only,
// a resolv.conf that names a closed port), with nginx as the backend and the resolvers, and an
// nftables rule that drops the packets.
#include "core/app_storage.h"
#include "core/endpoint/endpoint_manager.h"
#include "core/endpoint/endpoint_pins.h"
#include "core/http/http_client.h"
#include "data/api/api_client.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace harlix;

namespace {

constexpr int kRounds = 10;
constexpr double kBudgetMs = 300;
constexpr char kInside[] = "HARLIX_FAILOVER_BENCH_INSIDE";
constexpr char kBackend[] = "127.0.0.2";
constexpr char kDropped[] = "127.0.0.3";
const std::vector<std::string> kResolvers = {"127.0.0.11", "127.0.0.12", "127.0.0.13", "127.0.0.14"};

int run(const std::vector<std::string>& args, const std::string& input = {}) {
    int in[2];
    if (::pipe(in) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::close(in[0]);
        ::close(in[1]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) {
    }
    ::close(in[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool answers(const std::string& address, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return ok;
}

// A test CA and two certificates of it: the backend's names, and the resolvers' addresses.
bool makeCertificates(const std::string& dir) {
    const std::string ca = dir + "/ca.pem", caKey = dir + "/ca-key.pem";
    if (run({"openssl",
             "req",
             "-x509",
             "-newkey",
             "ec",
             "-pkeyopt",
             "ec_paramgen_curve:prime256v1",
             "-nodes",
             "-days",
             "2",
             "-subj",
             "/CN=Failover Bench CA",
             "-keyout",
             caKey,
             "-out",
             ca,
             "-addext",
             "basicConstraints=critical,CA:TRUE",
             "-addext",
             "keyUsage=critical,keyCertSign"}) != 0)
        return false;
    std::string ips;
    for (const auto& r : kResolvers) ips += (ips.empty() ? "IP:" : ",IP:") + r;
    const std::vector<std::pair<std::string, std::string>> leaves = {{"backend", "DNS:*.bench.test"},
                                                                     {"doh", ips}};
    for (const auto& [name, san] : leaves) {
        const std::string csr = dir + "/" + name + ".csr", ext = dir + "/" + name + ".ext";
        std::ofstream(ext) << "subjectAltName=" << san << "\nbasicConstraints=CA:FALSE\n";
        if (run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-subj", "/CN=" + name, "-keyout", dir + "/" + name + "-key.pem", "-out", csr}) != 0 ||
            run({"openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", caKey, "-CAcreateserial",
                 "-days", "2", "-extfile", ext, "-out", dir + "/" + name + ".pem"}) != 0)
            return false;
    }
    return true;
}

// The backend on 127.0.0.2 (every name under bench.test) and the four resolvers, which place the
// names f<N>.bench.test at the backend's address and know no other.
class Nginx {
public:
    explicit Nginx(const std::string& dir) {
        ::mkdir((dir + "/tmp").c_str(), 0700);
        std::ofstream conf(dir + "/nginx.conf");
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << dir << "/nginx.pid;\n"
             << "error_log " << dir << "/error.log warn;\nevents { worker_connections 1024; }\n"
             << "http {\n  access_log off;\n  client_body_temp_path " << dir << "/tmp;\n"
             << "  map $arg_name $answer {\n    default '{\"Status\":0,\"Answer\":[]}';\n"
             << "    ~^f[0-9]+\\.bench\\.test$ "
                "'{\"Status\":0,\"Answer\":[{\"name\":\"f.bench.test.\",\"type\":1,\"TTL\":60,"
             << "\"data\":\"" << kBackend << "\"}]}';\n  }\n"
             << "  server {\n    listen " << kBackend << ":443 ssl;\n"
             << "    ssl_certificate " << dir << "/backend.pem;\n    ssl_certificate_key " << dir
             << "/backend-key.pem;\n"
             << "    location /api/ { default_type application/json; return 200 '{\"ok\":true}'; }\n  }\n";
        for (std::size_t i = 0; i < kResolvers.size(); ++i)
            conf << "  server {\n    listen " << kResolvers[i] << ":443 ssl;\n"
                 << "    ssl_certificate " << dir << "/doh.pem;\n    ssl_certificate_key " << dir
                 << "/doh-key.pem;\n"
                 << "    location = " << (i < 2 ? "/dns-query" : "/resolve")
                 << " { default_type application/dns-json; return 200 $answer; }\n  }\n";
        conf << "}\n";
        conf.close();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const std::string c = dir + "/nginx.conf", p = dir + "/", e = dir + "/error.log";
            ::execlp("nginx", "nginx", "-p", p.c_str(), "-c", c.c_str(), "-e", e.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::vector<std::string> listens = kResolvers;
        listens.push_back(kBackend);
        for (const auto& address : listens) {
            bool up = false;
            for (int i = 0; i < 500 && !up; ++i) {
                up = answers(address, 443);
                if (!up) ::usleep(10000);
            }
            ready_ = up;
            if (!up) return;
        }
    }
    ~Nginx() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

bool dropPacketsTo(const std::string& address, const std::string& table) {
    return run({"nft", "-f", "-"}, "table ip " + table +
                                       " {\n  chain out {\n    type filter hook output priority 0;\n" +
                                       "    ip daddr " + address + " drop\n  }\n}\n") == 0;
}

// How much later than its 5 ms a repeating timer fires.
class Lateness {
public:
    Lateness() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            worst_ = std::max(worst_, clock_.nsecsElapsed() / 1e6 - 5.0);
            clock_.restart();
        });
    }
    void start() {
        worst_ = 0;
        clock_.start();
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double worst() const { return worst_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double worst_ = 0;
};

struct Scenario {
    const char* name;
    char failing;   // the first letter of the name the client still holds; its address drops packets
    char expected;  // the first letter of the name whose reply arrives
};

struct Round {
    bool ok = false;
    QString answeredBy;
    double pastTimeoutMs = 0;
    double lateMs = 0;
};

QCoro::Task<std::optional<ApiResult<Json>>> getFrom(std::shared_ptr<ApiClient> client) {
    co_return co_await client->get(QStringLiteral("/apps/harlix"));
}

QString origin(char letter, int round) {
    return QStringLiteral("https://%1%2.bench.test").arg(letter).arg(round);
}

// One round with a fresh HTTP client, store, manager and backend client, and names of its own, so
// that every connection, TLS handshake and re-resolution is new. The pool: f (re-resolvable) and
// e (unknown to the resolvers) at the dropping address, then a and w at the backend's.
QCoro::Task<Round> oneRound(Scenario scenario, int number, QString ca, QString storeDir) {
    qputenv("APPDATA", storeDir.toUtf8());
    HttpClient http(ca);
    AppStorage store;
    QStringList resolvers;
    for (const auto& r : kResolvers) resolvers << QString::fromStdString(r);
    const QString dropped = QString::fromLatin1(kDropped);
    const QString backend = QString::fromLatin1(kBackend);
    EndpointManager::Parts parts{
        .publish = [](AppEnv) {},
        .storedOrigin = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        .fetcher = BootstrapResolver(http, {}, QStringLiteral("REPLACE_WITH_ED25519_PUBLIC_KEY_BASE64")),
        .resolver = DohResolver(http, resolvers),
        .seeds = {Endpoint(origin('f', number), 100, EndpointType::cfFront, dropped),
                  Endpoint(origin('e', number), 90, EndpointType::cfFront, dropped),
                  Endpoint(origin('a', number), 50, EndpointType::direct, backend),
                  Endpoint(origin('w', number), 10, EndpointType::direct, backend)},
        .defaultOrigin = origin('a', number),
    };
    // The start-up check begins on w, which answers: it is over at once and has loaded the
    // client's TLS settings, as an app that has been running has.
    co_await store.write(QString::fromLatin1(EndpointManager::kLastGoodKey), origin('w', number));
    auto manager = EndpointManager::create(store, std::move(parts), http);
    co_await manager->initialize();
    co_await manager->startupCheckDone();

    ApiClientWiring wiring;
    wiring.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("bench-device"); };
    wiring.onFailure = [manager](QString failed) { return manager->advanceOnFailure(std::move(failed)); };
    wiring.onSuccess = [manager](QString answered) { manager->reportSuccess(std::move(answered)); };
    auto client = ApiClient::create(origin(scenario.failing, number), std::move(wiring), http);

    Lateness lateness;
    lateness.start();
    QElapsedTimer clock;
    clock.start();
    const std::optional<ApiResult<Json>> reply = co_await getFrom(client);
    const double elapsed = clock.nsecsElapsed() / 1e6;
    lateness.stop();
    Round round;
    round.ok = reply && reply->ok() &&
               client->baseUrl() == origin(scenario.expected, number) + QStringLiteral("/api");
    round.pastTimeoutMs = elapsed - static_cast<double>(ApiClient::kConnectTimeout.count());
    round.lateMs = lateness.worst();
    if (store.store()) co_await store.store()->settled();
    // Let the DNS-over-HTTPS queries left running and the background refresh end, and the store's
    // save loop step out of the settle it just woke this coroutine from.
    do {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    } while (http.running() > 0);
    co_return round;
}

QCoro::Task<int> bench(QString ca, QString dir) {
    const std::vector<Scenario> scenarios = {
        {"re-resolved: the same origin at its new address", 'f', 'f'},
        {"no new address: the next endpoint", 'e', 'a'},
    };
    bool allWithin = true;
    int number = 0;
    std::printf(
        "endpoint failover: first reply after a connect to a dropping address, %d rounds each,\n"
        "time past the %lld ms connect time-out (budget %.0f ms), event loop's worst lateness\n",
        kRounds, static_cast<long long>(ApiClient::kConnectTimeout.count()), kBudgetMs);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            // A look-up that waited for these in turn would lose their 3 s limit each.
            if (!dropPacketsTo(kResolvers[0], "hxbenchdoh0") ||
                !dropPacketsTo(kResolvers[1], "hxbenchdoh1")) {
                std::fprintf(stderr, "nft could not drop the resolvers' packets\n");
                co_return 1;
            }
            std::printf("with the resolvers %s and %s dropping packets too:\n", kResolvers[0].c_str(),
                        kResolvers[1].c_str());
        }
        for (const Scenario& s : scenarios) {
            std::vector<double> past;
            double late = 0;
            int failed = 0;
            for (int i = 0; i < kRounds; ++i, ++number) {
                const QString storeDir = dir + QStringLiteral("/store-%1").arg(number);
                const Round r = co_await oneRound(s, number, ca, storeDir);
                late = std::max(late, r.lateMs);
                if (!r.ok) {
                    ++failed;
                    continue;
                }
                past.push_back(r.pastTimeoutMs);
            }
            std::sort(past.begin(), past.end());
            const double median = past.empty() ? 0 : past[past.size() / 2];
            const double worst = past.empty() ? 0 : past.back();
            // With two resolvers silent, a host they all leave unanswered costs their 3 s limit:
            // the look-up can end early only on an answer with addresses.
            const bool budgeted = pass == 0 || s.failing == 'f';
            const bool within = failed == 0 && worst < kBudgetMs;
            if (budgeted) allWithin = allWithin && within;
            std::printf("  %-48s median %7.1f ms  max %7.1f ms  failed %d  loop late max %5.1f ms  %s\n",
                        s.name, median, worst, failed, late,
                        !budgeted ? "(waits for the silent resolvers' 3 s limit)"
                        : within  ? "within budget"
                                  : "OVER BUDGET");
        }
    }
    co_return allWithin ? 0 : 1;
}

// Runs this program again under "ip netns exec" in a namespace of its own and removes it after.
int runInsideNamespace(char* self) {
    const std::string name = "harlix-epbench-" + std::to_string(::getpid());
    const std::filesystem::path etc = "/etc/netns/" + name;
    if (run({"ip", "netns", "add", name}) != 0) {
        std::fprintf(stderr, "ip netns add failed (root is needed)\n");
        return 1;
    }
    std::filesystem::create_directories(etc);
    std::ofstream(etc / "resolv.conf") << "nameserver 127.0.0.1\noptions attempts:1 timeout:1\n";
    ::setenv(kInside, "1", 1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execlp("ip", "ip", "netns", "exec", name.c_str(), self, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run({"ip", "netns", "delete", name});
    std::filesystem::remove_all(etc);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv(kInside)) return runInsideNamespace(argv[0]);
    if (run({"ip", "link", "set", "lo", "up"}) != 0) {
        std::fprintf(stderr, "cannot bring loopback up\n");
        return 1;
    }
    QTemporaryDir dir;
    if (!dir.isValid() || !makeCertificates(dir.path().toStdString())) {
        std::fprintf(stderr, "openssl could not make the certificates\n");
        return 1;
    }
    Nginx nginx(dir.path().toStdString());
    if (!nginx.ready()) {
        std::fprintf(stderr, "nginx did not come up (see %s/error.log)\n",
                     dir.path().toLocal8Bit().constData());
        return 1;
    }
    if (!dropPacketsTo(kDropped, "hxbenchdrop")) {
        std::fprintf(stderr, "nft could not drop packets to %s\n", kDropped);
        return 1;
    }
    ::setenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toLocal8Bit().constData(), 1);
    ::setenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/xdg")).toLocal8Bit().constData(), 1);
    QCoreApplication app(argc, argv);
    return QCoro::waitFor(bench(dir.path() + QStringLiteral("/ca.pem"), dir.path()));
}
