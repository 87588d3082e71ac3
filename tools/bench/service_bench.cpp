// The tunnel service seen from its clients: a hello round trip (a fresh connection per request, as
// the app makes them, and several on one connection), the start of the stand-in engine until the
// reply and until its controller answers, and 200 clients saying hello at once.
//
// Runs the real harlix-service (under `debug`, so the service's own user is trusted) from a
// temporary install folder with the stand-in engine as sing-box; both are taken from the folder of
// this program. Build harlix-service, singbox-standin and service_bench together.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "service/base64.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
    std::vector<double> values;
    double median() {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    }
    double pct(double p) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0
                              : values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
    }
};

int connectUnix(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// One request line and its reply line on a connected socket; empty when nothing came back.
std::string exchange(int fd, const std::string& line) {
    std::string out = line + "\n";
    if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return {};
    std::string reply;
    char buf[4096];
    while (reply.find('\n') == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return {};
        reply.append(buf, static_cast<size_t>(n));
    }
    return reply;
}

std::string request(const std::string& path, const std::string& line) {
    int fd = connectUnix(path);
    if (fd < 0) return {};
    std::string reply = exchange(fd, line);
    ::close(fd);
    return reply;
}

// The status line of GET /version on the loopback controller, or empty when it does not answer.
bool controllerAnswers(int port, const std::string& secret) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        std::string req = "GET /version HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + secret +
                          "\r\nConnection: close\r\n\r\n";
        (void)!::write(fd, req.data(), req.size());
        char buf[64] = {};
        ok = ::read(fd, buf, sizeof buf - 1) > 12 && std::strstr(buf, " 200 ") != nullptr;
    }
    ::close(fd);
    return ok;
}

int portOf(const std::string& reply) {
    size_t at = reply.find("\"port\":");
    return at == std::string::npos ? 0 : std::atoi(reply.c_str() + at + 7);
}

}  // namespace

int main() {
    std::error_code ec;
    fs::path here = fs::read_symlink("/proc/self/exe", ec).parent_path();
    for (const char* needed : {"harlix-service", "singbox-standin"}) {
        if (!fs::exists(here / needed)) {
            std::fprintf(stderr, "%s is not built beside this program (%s)\n", needed, here.c_str());
            return 1;
        }
    }
    char pattern[] = "/tmp/harlix-service-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    fs::path root = pattern;
    fs::path install = root / "install";
    fs::create_directories(install);
    fs::permissions(install, fs::perms(0755));
    fs::copy_file(here / "harlix-service", install / "harlix-service");
    fs::copy_file(here / "singbox-standin", install / "sing-box");
    std::string socketPath = (root / "pipe").string();

    pid_t service = ::fork();
    if (service == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::setenv("HARLIX_PIPE", socketPath.c_str(), 1);
        ::setenv("ProgramData", (root / "data").c_str(), 1);
        std::string program = (install / "harlix-service").string();
        ::execl(program.c_str(), program.c_str(), "debug", nullptr);
        ::_exit(127);
    }
    auto until = Clock::now() + std::chrono::seconds(10);
    for (;;) {
        int fd = connectUnix(socketPath);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        if (Clock::now() > until) {
            std::fprintf(stderr, "the service did not come up\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string hello = R"({"op":"hello"})";

    // Hello, one connection per request.
    {
        Figures f;
        for (int i = 0; i < 2000; ++i) {
            auto t0 = Clock::now();
            std::string reply = request(socketPath, hello);
            f.values.push_back(ms(Clock::now() - t0));
            if (reply.find("\"ok\":true") == std::string::npos) {
                std::fprintf(stderr, "hello failed: %s\n", reply.c_str());
                return 1;
            }
        }
        std::printf("hello, fresh connection: median %.3f ms, p99 %.3f ms over %zu requests\n", f.median(),
                    f.pct(0.99), f.values.size());
    }
    // Hello, one connection for all.
    {
        Figures f;
        int fd = connectUnix(socketPath);
        for (int i = 0; i < 2000; ++i) {
            auto t0 = Clock::now();
            std::string reply = exchange(fd, hello);
            f.values.push_back(ms(Clock::now() - t0));
            if (reply.empty()) return 1;
        }
        ::close(fd);
        std::printf("hello, same connection:  median %.3f ms, p99 %.3f ms over %zu requests\n", f.median(),
                    f.pct(0.99), f.values.size());
    }

    // Start of the stand-in: until the reply, and until its controller answers; then the stop.
    {
        std::string doc = R"({"inbounds":[{"type":"tun","tag":"tun-in"}],)"
                          R"("outbounds":[{"type":"direct","tag":"direct"}]})";
        std::string start = R"({"op":"start","engine":"singbox","secret":"bench","config":")" +
                            harlix::service::encodeBase64(doc) + "\"}";
        Figures replyMs, runningMs, stopMs;
        for (int i = 0; i < 30; ++i) {
            auto t0 = Clock::now();
            std::string reply = request(socketPath, start);
            auto replied = Clock::now();
            int port = portOf(reply);
            if (reply.find("\"ok\":true") == std::string::npos || port == 0) {
                std::fprintf(stderr, "start failed: %s\n", reply.c_str());
                return 1;
            }
            while (!controllerAnswers(port, "bench")) {
                if (Clock::now() - t0 > std::chrono::seconds(10)) {
                    std::fprintf(stderr, "the stand-in's controller did not answer\n");
                    return 1;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            auto running = Clock::now();
            replyMs.values.push_back(ms(replied - t0));
            runningMs.values.push_back(ms(running - t0));
            auto s0 = Clock::now();
            request(socketPath, R"({"op":"stop"})");
            stopMs.values.push_back(ms(Clock::now() - s0));
        }
        std::printf(
            "stand-in start: reply median %.1f ms, controller answering median %.1f ms (max %.1f) over %zu "
            "starts\n",
            replyMs.median(), runningMs.median(), runningMs.pct(1.0), runningMs.values.size());
        std::printf("stand-in stop: median %.1f ms\n", stopMs.median());
    }

    // 200 clients connect and say hello at the same moment.
    {
        constexpr int kClients = 200;
        std::mutex mu;
        std::condition_variable cv;
        bool go = false;
        std::atomic<int> answered{0};
        std::vector<double> latencies(kClients);
        std::vector<std::thread> clients;
        for (int i = 0; i < kClients; ++i) {
            clients.emplace_back([&, i] {
                {
                    std::unique_lock lock(mu);
                    cv.wait(lock, [&] { return go; });
                }
                auto t0 = Clock::now();
                std::string reply = request(socketPath, hello);
                latencies[static_cast<size_t>(i)] = ms(Clock::now() - t0);
                if (reply.find("\"ok\":true") != std::string::npos) ++answered;
            });
        }
        auto t0 = Clock::now();
        {
            std::lock_guard lock(mu);
            go = true;
        }
        cv.notify_all();
        for (auto& t : clients) t.join();
        double wall = ms(Clock::now() - t0);
        Figures f{latencies};
        std::printf("%d clients at once: %d answered in %.1f ms (median %.2f ms, slowest %.2f ms)\n",
                    kClients, answered.load(), wall, f.median(), f.pct(1.0));
        if (answered != kClients) return 1;
    }

    ::kill(service, SIGTERM);
    int status = 0;
    ::waitpid(service, &status, 0);
    fs::remove_all(root, ec);
    return 0;
}
