#include "service/pipe_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "service/error_keys.h"
#include "service/line_reader.h"
#include "service/version.h"

namespace harlix::service {

namespace {

bool makeAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

std::string pipePath() {
    const char* p = std::getenv("HARLIX_PIPE");
    return p != nullptr && *p != '\0' ? std::string(p) : std::string(kDefaultPipePath);
}

PipeServer::PipeServer(std::string path, const PeerCheck& peers, const TrustCheck& trust,
                       EngineSupervisor& engine, ServicePaths paths, ServiceLog& log,
                       PipeServerOptions options)
    : path_(std::move(path)),
      peers_(peers),
      trust_(trust),
      engine_(engine),
      paths_(std::move(paths)),
      log_(log),
      options_(options),
      refusals_(log, options_.clock) {}

PipeServer::~PipeServer() {
    {
        std::lock_guard lock(connMu_);
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    tasks_.joinAll();
}

void PipeServer::wakePipe(const std::string& path) {
    sockaddr_un addr{};
    if (!makeAddress(path, addr)) return;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.valid()) (void)::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

// One listening socket stands for the pipe's instances. The first-instance rule: a live server on
// the path wins; a socket file nobody answers on is stale and goes; any other file is left alone.
Error PipeServer::createPipeInstance() {
    sockaddr_un addr{};
    if (!makeAddress(path_, addr)) return "socket path too long: " + path_;
    if (path_ == kDefaultPipePath) {
        if (::mkdir("/run/harlix", 0755) != 0 && errno != EEXIST)
            return "mkdir /run/harlix: " + lastErrnoText();
    }
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return path_ + " exists and is not a socket";
        UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (probe.valid() && ::connect(probe.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            return "another server is listening on " + path_;
        if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
            return "remove stale " + path_ + ": " + lastErrnoText();
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return "socket: " + lastErrnoText();
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return "bind " + path_ + ": " + lastErrnoText();
    if (::chmod(path_.c_str(), 0666) != 0) return "chmod " + path_ + ": " + lastErrnoText();
    if (::listen(fd.get(), 255) != 0) return "listen: " + lastErrnoText();
    if (::lstat(path_.c_str(), &st) == 0) socketInode_ = st.st_ino;
    listener_ = std::move(fd);
    return std::nullopt;
}

void PipeServer::servePipe(QuitSignal& quit) {
    while (!quit.closed()) {
        if (!listener_.valid()) {
            if (Error err = createPipeInstance()) {
                log_.line("create pipe: " + *err);
                auto until = std::chrono::steady_clock::now() + options_.retryPause;
                while (!quit.closed() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
        }
        {
            // As many clients at once as the pipe has instances; more wait in the backlog.
            std::unique_lock lock(connMu_);
            while (open_.size() >= options_.maxClients && !quit.closed())
                connEnded_.wait_for(lock, std::chrono::milliseconds(100));
        }
        if (quit.closed()) break;
        int c = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            log_.line("accept: " + lastErrnoText());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // EMFILE and the like
            continue;
        }
        UniqueFd conn(c);
        if (quit.closed()) break;
        {
            std::lock_guard lock(connMu_);
            open_.insert(conn.get());
        }
        auto shared = std::make_shared<UniqueFd>(std::move(conn));
        tasks_.spawn([this, shared] { handleConn(std::move(*shared)); });
    }
    struct stat st {};
    if (listener_.valid() && ::lstat(path_.c_str(), &st) == 0 && st.st_ino == socketInode_)
        ::unlink(path_.c_str());
    listener_.reset();
}

bool PipeServer::writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void PipeServer::handleConn(UniqueFd fd) {
    auto deadline = std::chrono::steady_clock::now() + options_.idle;
    // A client that stops reading is cut by the same idle time.
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(options_.idle.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((options_.idle.count() % 1000) * 1000);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    std::string peerError;
    std::optional<PeerInfo> peer = peers_.peerOf(fd.get(), peerError);
    TrustDecision trust = trust_.judge(peer, peerError);
    if (!trust.trusted) {
        refusals_.note(peer ? std::optional<uid_t>(peer->uid) : std::nullopt, trust.reason);
        Response r;
        r.Error = kErrCoreLaunchFailed;
        r.Detail = "caller not trusted";
        if (writeAll(fd.get(), WriteResponse(r))) drainRefused(fd.get());
    } else {
        refusals_.sweep();  // counts of other uids due by now
        LineReader reader(fd.get(), 65536);
        for (;;) {
            LineReader::Result got = reader.readLimitedLine(kMaxRequestLine, deadline);
            if (got.status == LineReader::Status::End || got.status == LineReader::Status::TimedOut) break;
            if (got.status == LineReader::Status::Failed) {
                log_.line("read request: " + got.error);
                break;
            }
            std::optional<Request> request;
            if (got.status == LineReader::Status::Line) request = ReadRequest(got.line);
            if (!request) {
                log_.line(std::string("read request: ") + kMalformedRequest);
                break;
            }
            Response reply = dispatch(*request, peer ? &*peer : nullptr);
            deadline = std::chrono::steady_clock::now() + options_.idle;
            if (!writeAll(fd.get(), WriteResponse(reply))) break;
        }
    }
    {
        std::lock_guard lock(connMu_);
        open_.erase(fd.get());
        ::shutdown(fd.get(), SHUT_RDWR);
        fd.reset();
    }
    connEnded_.notify_all();
}

// A refused client may not have written its request yet when the refusal goes out; closing at once
// would fail its write and lose the reply. So the reply is followed by the end of our stream, and
// what the client still sends is read and dropped until it closes, for a short while at most.
void PipeServer::drainRefused(int fd) {
    ::shutdown(fd, SHUT_WR);
    auto until = std::chrono::steady_clock::now() + std::min(options_.idle, options_.refusedLinger);
    char sink[4096];
    for (;;) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        ssize_t n = ::recv(fd, sink, sizeof sink, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
    }
}

Response PipeServer::dispatch(const Request& request, const PeerInfo* peer) {
    Response r;
    const std::string& op = request.Op;
    if (op == "hello") {
        r.OK = true;
        r.Version = kServiceVersion;
        r.Features = {{"openvpn", paths_.openvpnPath().has_value()},
                      {"singbox", paths_.binPath("sing-box").has_value()}};
    } else if (op == "start") {
        StartResult s = engine_.Start(request.Engine, request.Config, request.MgmtPassword, request.Secret,
                                      request.ClientPid, peer);
        if (!s.code.empty()) {
            log_.line("start " + request.Engine + " failed: " + s.code + " (" + s.detail + ")");
            r.Error = s.code;
            r.Detail = s.detail;
        } else {
            r.OK = true;
            r.Port = s.port;
            r.Running = true;
            r.Engine = request.Engine;
        }
    } else if (op == "stop") {
        StopResult s = engine_.Stop();
        r.OK = !s.running;
        r.Running = s.running;
        r.Error = s.code;
        r.Detail = s.detail;
    } else if (op == "status") {
        EngineStatus s = engine_.Status();
        r.OK = true;
        r.Running = s.running;
        r.Engine = s.kind;
        r.ExitCode = s.exitCode;
        r.Log = s.log;
    } else {
        r.Error = kErrCoreLaunchFailed;
        r.Detail = "unknown op " + op;
    }
    return r;
}

}  // namespace harlix::service
