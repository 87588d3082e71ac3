// 500 GETs, 50 at a time, through one backend client to nginx over TLS, its host pinned to a
// loopback address as the endpoint manager pins the backend's. Prints the rate, the TLS
// handshakes nginx saw (its distinct connections) and how late a 5 ms timer ran meanwhile.
#include "core/endpoint/endpoint_pins.h"
#include "core/http/http_client.h"
#include "data/api/api_client.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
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
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace harlix;

namespace {

constexpr int kRequests = 500;
constexpr int kConcurrent = 50;
constexpr char kAddress[] = "127.0.0.2";
constexpr char kHost[] = "api.bench.test";

int run(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, kAddress, &sa.sin_addr);
    socklen_t len = sizeof sa;
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

bool answers(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, kAddress, &sa.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return ok;
}

// A test CA and a certificate of it for the pinned host, made with openssl.
bool makeCertificates(const std::string& dir) {
    const std::string ca = dir + "/ca.pem", caKey = dir + "/ca-key.pem";
    const std::string csr = dir + "/server.csr", ext = dir + "/ext.cnf";
    std::ofstream(ext) << "subjectAltName=DNS:" << kHost << "\nbasicConstraints=CA:FALSE\n";
    return run({"openssl",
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
                "/CN=Bench CA",
                "-keyout",
                caKey,
                "-out",
                ca,
                "-addext",
                "basicConstraints=critical,CA:TRUE",
                "-addext",
                "keyUsage=critical,keyCertSign"}) == 0 &&
           run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-subj", "/CN=bench", "-keyout", dir + "/server-key.pem", "-out", csr}) == 0 &&
           run({"openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", caKey, "-CAcreateserial", "-days",
                "2", "-extfile", ext, "-out", dir + "/server.pem"}) == 0;
}

class Nginx {
public:
    Nginx(const std::string& dir, int port) : dir_(dir) {
        ::mkdir((dir + "/tmp").c_str(), 0700);
        std::ofstream conf(dir + "/nginx.conf");
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << dir << "/nginx.pid;\n"
             << "error_log " << dir << "/error.log warn;\nevents { worker_connections 1024; }\n"
             << "http {\n  keepalive_requests 100000;\n  client_body_temp_path " << dir << "/tmp;\n"
             << "  log_format bench '$connection';\n  access_log " << dir << "/access.log bench;\n"
             << "  server {\n    listen " << kAddress << ":" << port << " ssl;\n"
             << "    ssl_certificate " << dir << "/server.pem;\n    ssl_certificate_key " << dir
             << "/server-key.pem;\n"
             << "    location = /api/ping { default_type application/json; return 200 '{\"ok\":true}'; }\n"
             << "  }\n}\n";
        conf.close();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const std::string c = dir + "/nginx.conf", p = dir + "/";
            ::execlp("nginx", "nginx", "-p", p.c_str(), "-c", c.c_str(), "-e", (dir + "/error.log").c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 500 && !ready_; ++i) {
            ready_ = answers(port);
            if (!ready_) ::usleep(10000);
        }
    }
    ~Nginx() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return ready_; }
    // nginx's connection numbers, one per TLS connection (and so per handshake).
    std::size_t connections() const {
        std::ifstream log(dir_ + "/access.log");
        std::set<std::string> seen;
        for (std::string line; std::getline(log, line);) seen.insert(line);
        return seen.size();
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// How much later than its 5 ms a repeating timer fires while the requests run.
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

QCoro::Task<std::optional<QString>> noToken() { co_return std::nullopt; }
QCoro::Task<QString> deviceId() { co_return QStringLiteral("bench-device"); }

QCoro::Task<void> worker(std::shared_ptr<ApiClient> client, int count, int* failures) {
    for (int i = 0; i < count; ++i) {
        const ApiResult<Json> r = co_await client->get(QStringLiteral("/ping"));
        if (!r.ok()) ++*failures;
    }
}

QCoro::Task<void> all(std::shared_ptr<ApiClient> client, int* failures) {
    std::vector<QCoro::Task<void>> workers;
    for (int i = 0; i < kConcurrent; ++i)
        workers.push_back(worker(client, kRequests / kConcurrent, failures));
    for (auto& w : workers) co_await w;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    if (!makeCertificates(folder)) {
        std::fprintf(stderr, "api_client_bench: openssl could not make the certificates\n");
        return 1;
    }
    const int port = freePort();
    Nginx nginx(folder, port);
    if (!nginx.ready()) {
        std::fprintf(stderr, "api_client_bench: nginx did not start\n");
        return 1;
    }
    EndpointPins::setOne(QString::fromLatin1(kHost), QString::fromLatin1(kAddress));
    HttpClient http(QString::fromStdString(folder + "/ca.pem"));
    ApiClientWiring wiring;
    wiring.readToken = [] { return noToken(); };
    wiring.deviceId = [] { return deviceId(); };
    const auto client = ApiClient::create(
        QStringLiteral("https://%1:%2").arg(QString::fromLatin1(kHost)).arg(port), wiring, http);

    // The first round opens the connections; the second runs over the ones left open.
    std::printf("%d GETs, %d at a time, one client, pinned TLS to nginx\n", kRequests, kConcurrent);
    std::printf("%-6s %10s %12s %11s %9s %17s\n", "round", "time ms", "per second", "handshakes", "failures",
                "worst lateness ms");
    bool within = true;
    std::size_t before = 0;
    for (const char* round : {"cold", "warm"}) {
        int failures = 0;
        Lateness lateness;
        QElapsedTimer clock;
        clock.start();
        lateness.start();
        QCoro::waitFor(all(client, &failures));
        lateness.stop();
        const double seconds = clock.nsecsElapsed() / 1e9;
        ::usleep(200'000);  // nginx writes its log line after each answer
        const std::size_t seen = nginx.connections();
        const std::size_t handshakes = seen - before;
        before = seen;
        const double rate = kRequests / seconds;
        std::printf("%-6s %10.1f %12.0f %11zu %9d %17.2f\n", round, seconds * 1000, rate, handshakes,
                    failures, lateness.worst());
        within = within && rate >= 2000 && handshakes <= std::size_t(kConcurrent) && failures == 0 &&
                 lateness.worst() <= 20.0;
    }
    std::printf("targets: at least 2000 per second, at most %d handshakes, lateness at most 20 ms\n",
                kConcurrent);
    std::printf("%s\n", within ? "within budget" : "OVER BUDGET");
    return 0;
}
