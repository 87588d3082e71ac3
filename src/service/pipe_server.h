#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "service/engine_supervisor.h"
#include "service/errors.h"
#include "service/peer_check.h"
#include "service/pipe_protocol.h"
#include "service/refusal_log.h"
#include "service/service_log.h"
#include "service/service_paths.h"
#include "service/task_set.h"
#include "service/trust_check.h"
#include "service/unique_fd.h"

namespace harlix::service {

inline constexpr const char* kDefaultPipePath = "/run/harlix/HarlixTunnel";

// HARLIX_PIPE when set and not empty, else the default socket path.
std::string pipePath();

// Set once; the accept loop looks at it after every accepted connection.
class QuitSignal {
public:
    void close() { closed_ = true; }
    bool closed() const { return closed_; }

private:
    std::atomic<bool> closed_{false};
};

struct PipeServerOptions {
    std::chrono::milliseconds idle{30000};          // a silent client is cut after this
    std::chrono::milliseconds retryPause{2000};     // between failed attempts to listen
    std::chrono::milliseconds refusedLinger{2000};  // a refused client's request is awaited this long
    size_t maxClients = 255;                        // served at once, as the pipe's instance limit
    MonotonicClock clock = steadyClock;             // what refusals are merged by
};

// The service's only interface: a Unix stream socket (mode 0666; trust is the peer check's job),
// one JSON request line and one reply line at a time, each client served on a task of its own.
// Refusals go to the log merged, one line per uid and minute (RefusalLog).
class PipeServer {
public:
    PipeServer(std::string path, const PeerCheck& peers, const TrustCheck& trust, EngineSupervisor& engine,
               ServicePaths paths, ServiceLog& log, PipeServerOptions options = {});
    // Cuts the connections still open and waits for their tasks.
    ~PipeServer();
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    // The accept loop; returns once quit is closed and a connection (wakePipe) has come in.
    void servePipe(QuitSignal& quit);
    // Connects and closes at once, so that a blocked accept returns.
    static void wakePipe(const std::string& path);

    Response dispatch(const Request& request, const PeerInfo* peer);

private:
    Error createPipeInstance();
    void handleConn(UniqueFd fd);
    bool writeAll(int fd, const std::string& bytes);
    void drainRefused(int fd);

    std::string path_;
    const PeerCheck& peers_;
    const TrustCheck& trust_;
    EngineSupervisor& engine_;
    ServicePaths paths_;
    ServiceLog& log_;
    PipeServerOptions options_;
    RefusalLog refusals_;

    UniqueFd listener_;
    ino_t socketInode_ = 0;
    std::mutex connMu_;
    std::condition_variable connEnded_;
    std::set<int> open_;
    TaskSet tasks_;
};

}  // namespace harlix::service
