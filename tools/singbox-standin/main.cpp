// A stand-in for the sing-box engine, for tests only: it reads and checks the configuration
// document, serves the controller API, writes engine-style log lines, and carries TCP traffic from
// its "mixed" inbounds through direct, SOCKS5 and HTTP outbounds by the document's route rules.
#include "controller_api.h"
#include "engine_document.h"
#include "engine_log.h"
#include "http_server.h"
#include "mixed_inbound.h"
#include "outbound_dialer.h"
#include "route_rules.h"
#include "traffic_meter.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <list>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kVersion = "1.14.0-standin";

int usage() {
    std::fputs("Usage:\n  sing-box version\n  sing-box run -c FILE [-D DIR]\n", stderr);
    return 1;
}

void printLogLines(standin::EngineLog& log, const nlohmann::json& lines) {
    for (const auto& entry : lines) {
        if (entry.is_string())
            log.raw(entry.get<std::string>());
        else if (entry.is_object())
            log.line(entry.value("level", "info"), entry.value("message", ""));
    }
}

// Waits for SIGTERM/SIGINT (blocked in every thread) or until the deadline; true on a signal.
bool waitForSignal(const sigset_t& set, std::optional<std::chrono::steady_clock::time_point> deadline) {
    for (;;) {
        timespec ts{};
        timespec* timeout = nullptr;
        if (deadline) {
            auto left = *deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) return false;
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            ts.tv_sec = static_cast<time_t>(ns / 1000000000);
            ts.tv_nsec = static_cast<long>(ns % 1000000000);
            timeout = &ts;
        }
        int sig = timeout ? sigtimedwait(&set, nullptr, timeout) : sigwaitinfo(&set, nullptr);
        if (sig == SIGTERM || sig == SIGINT) return true;
        if (sig < 0 && errno == EAGAIN) return false;
    }
}

// The TUN start failures tests ask for, as the engine words them.
std::optional<std::string> tunFailure(const standin::EngineDocument& doc) {
    if (doc.tunTag.empty()) return std::nullopt;
    const std::string where =
        "start service: start inbound/tun[" + doc.tunTag + "]: configure tun interface: ";
    if (doc.standin.tunV6Fails && doc.tunHasV6) return where + "set ipv6 address: invalid argument";
    const std::string& marker = doc.standin.tunFailsOnce;
    if (!marker.empty() && ::access(marker.c_str(), F_OK) != 0) {
        if (FILE* f = std::fopen(marker.c_str(), "w")) std::fclose(f);
        return where +
               "Only one usage of each socket address (protocol/network address/port) is normally permitted.";
    }
    return std::nullopt;
}

// Notes the running process's pid in `path`, whole or not at all.
bool notePid(const std::string& path) {
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::trunc);
        out << ::getpid() << '\n';
        if (!out.flush()) return false;
    }
    return std::rename(part.c_str(), path.c_str()) == 0;
}

// Serves the controller from a child in a session of its own, as an engine helper that survives
// a stop of the engine's process group would; the child ends on a signal of its own, or after a
// while in case nobody sends one. Gives why the controller is not up.
std::optional<std::string> serveFromOutlivingChild(const standin::EngineDocument& doc, const sigset_t& set) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return "pipe: " + standin::errorText(errno);
    const pid_t child = ::fork();
    if (child < 0) {
        const int code = errno;
        ::close(ready[0]);
        ::close(ready[1]);
        return "fork: " + standin::errorText(code);
    }
    if (child == 0) {
        ::close(ready[0]);
        ::setsid();
        // Off the engine's output: its log pipe ends with the engine.
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2}) ::dup2(null, fd);
        if (null > 2) ::close(null);
        const standin::TrafficMeter untouched;
        standin::TraceLog trace;
        standin::ControllerApi api(doc, untouched, trace);
        standin::HttpServer server([&api](const standin::HttpRequest& req) { return api.handle(req); });
        api.attach(server);
        std::string answer = "+";
        if (auto error = server.listen(*doc.controllerHost, doc.controllerPort))
            answer = *error;
        else if (!notePid(doc.standin.controllerOutlives))
            answer = "write " + doc.standin.controllerOutlives + ": " + standin::errorText(errno);
        if (::write(ready[1], answer.data(), answer.size()) < 0) answer.clear();
        ::close(ready[1]);
        if (answer == "+") waitForSignal(set, std::chrono::steady_clock::now() + std::chrono::seconds(120));
        server.stop();
        ::_exit(0);
    }
    ::close(ready[1]);
    std::string answer;
    char buf[512];
    for (ssize_t n; (n = ::read(ready[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        answer.append(buf, static_cast<size_t>(n));
    }
    ::close(ready[0]);
    if (answer == "+") return std::nullopt;
    return answer.empty() ? std::string("the controller's process ended") : answer;
}

int run(const std::string& configPath, const std::string& directory) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    standin::EngineLog log;
    auto loaded = standin::loadDocument(configPath);
    if (loaded.error) {
        log.line("fatal", loaded.error->message);
        return 1;
    }
    const standin::EngineDocument& doc = *loaded.document;
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
        log.line("fatal", "chdir " + directory + ": " + standin::errorText(errno));
        return 1;
    }
    log.configure(doc.logTimestamp, doc.logDisabled, doc.logOutput);
    auto started = std::chrono::steady_clock::now();

    printLogLines(log, doc.standin.logLines);
    if (auto failure = tunFailure(doc)) {
        log.line("fatal", *failure);
        return 1;
    }
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (doc.standin.exitAfterMs) {
        if (*doc.standin.exitAfterMs <= 0) return doc.standin.exitCode;
        deadline = started + std::chrono::milliseconds(*doc.standin.exitAfterMs);
    }

    // The outliving controller's process is made before this one has a thread or an inbound
    // socket: it starts as a copy.
    std::optional<std::string> controllerError;
    const bool outliving = doc.controllerHost && !doc.standin.controllerOutlives.empty();
    if (outliving) controllerError = serveFromOutlivingChild(doc, set);

    // The inbounds listen before the controller answers, so a caller that waits for the
    // controller finds them ready.
    standin::TrafficMeter meter;
    standin::TraceLog trace;
    const standin::RouteRules rules(doc);
    const standin::OutboundDialer dialer(doc);
    std::list<standin::MixedInbound> inbounds;
    for (const standin::MixedInboundOptions& options : doc.mixedInbounds) {
        standin::MixedInbound& inbound = inbounds.emplace_back(options, rules, dialer, meter, log, trace);
        if (auto error = inbound.listen()) {
            log.line("fatal", "start service: " + *error);
            return 1;
        }
        log.line("info", "inbound/mixed[" + options.tag + "]: tcp server started at " +
                             standin::joinHostPort(options.listen, options.port));
    }

    standin::ControllerApi api(doc, meter, trace);
    standin::HttpServer server([&api](const standin::HttpRequest& req) { return api.handle(req); });
    api.attach(server);
    if (doc.controllerHost) {
        if (!outliving) controllerError = server.listen(*doc.controllerHost, doc.controllerPort);
        if (controllerError) {
            log.line("fatal", "start service: start clash-api server: " + *controllerError);
            return 1;
        }
        log.line("info", "clash-api: restful api listening at " + *doc.controllerHost + ":" +
                             std::to_string(doc.controllerPort));
    }
    log.line("info", "sing-box started (0.00s)");

    bool signalled = waitForSignal(set, deadline);
    if (signalled) log.line("warn", "sing-box received signal, closing");
    for (standin::MixedInbound& inbound : inbounds) inbound.stop();
    server.stop();
    if (signalled) {
        log.line("info", "sing-box closed");
        return 0;
    }
    return doc.standin.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    if (args[0] == "version") {
        std::printf("sing-box version %s\n\nEnvironment: standin linux\nTags: standin\n", kVersion);
        return 0;
    }
    if (args[0] != "run") return usage();
    std::string config = "config.json", directory;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        if ((a == "-c" || a == "--config") && hasValue)
            config = args[++i];
        else if ((a == "-D" || a == "--directory") && hasValue)
            directory = args[++i];
        else
            return usage();
    }
    return run(config, directory);
}
