#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/errors.h"
#include "service/peer_check.h"
#include "service/process_launcher.h"
#include "service/ring_buffer.h"
#include "service/service_log.h"
#include "service/service_paths.h"
#include "service/task_set.h"
#include "service/unique_fd.h"

namespace harlix::service {

struct SupervisorOptions {
    size_t tailMax = 65536;
    std::chrono::milliseconds gracefulWait{4000};  // after SIGTERM to the core's group
    std::chrono::milliseconds forcedWait{4000};    // after SIGKILL
    std::chrono::milliseconds strayPause{400};     // after killing cores left by an earlier run
    std::chrono::milliseconds drainWait{2000};     // for the output to end once the core has exited
    int singboxPort = 19090;
    int openvpnPort = 19091;
    std::string tunDevice = "/dev/net/tun";
};

// An empty code means success.
struct StartResult {
    std::string code;
    std::string detail;
    int port = 0;  // on success: the control port the core was given, 0 for none
};

struct StopResult {
    bool running = false;  // true when the core outlived both kills
    std::string code;
    std::string detail;
};

struct EngineStatus {
    bool running = false;
    std::string kind;
    std::optional<std::int64_t> exitCode;
    std::string log;
};

// The one core ("singbox" or "openvpn") the service runs: started from a request, its output kept
// in a tail and core.log, its exit recorded, stopped on request or when its client ends.
// Locks: the operation lock (starts, stops, the client watcher) is always taken before the record's.
class EngineSupervisor {
public:
    EngineSupervisor(ServicePaths paths, ProcessLauncher& launcher, ServiceLog& log,
                     SupervisorOptions options = {});
    ~EngineSupervisor();
    EngineSupervisor(const EngineSupervisor&) = delete;
    EngineSupervisor& operator=(const EngineSupervisor&) = delete;

    // Takes the operation lock for its whole run. peer is the caller at the socket: a clientPid
    // other than 0 must be its pid, and its process is watched.
    StartResult Start(const std::string& kind, const std::string& config, const std::string& mgmtPassword,
                      const std::string& secret, std::uint32_t clientPid, const PeerInfo* peer);
    // A stop request: operation lock, then the record's lock.
    StopResult Stop();
    // The stop of the service itself: the record's lock only.
    StopResult StopForShutdown();
    EngineStatus Status();

    int port();
    std::uint64_t generation();

private:
    struct Core;
    struct Command {
        LaunchSpec spec;
        std::vector<std::filesystem::path> runFiles;
        int port = 0;
        std::vector<std::string> notes;  // written to the core's log before its own output
    };
    struct Built {
        std::optional<Command> command;
        std::string code;
        std::string detail;
    };

    StopResult stopLocked(std::unique_lock<std::mutex>& lock);
    Built singboxCommand(const std::string& config, const std::string& secret, const PeerInfo* peer);
    Built openvpnCommand(const std::string& config, const std::string& mgmtPassword);
    void reapStrayCores(const std::filesystem::path& program);

    void pump(std::shared_ptr<Core> core);
    void reap(std::shared_ptr<Core> core);
    void watchClient(std::shared_ptr<UniqueFd> pidfd, pid_t pid, std::uint64_t gen,
                     std::shared_ptr<UniqueFd> cancel);
    void cancelWatchersLocked();

    ServicePaths paths_;
    ProcessLauncher& launcher_;
    ServiceLog& log_;
    SupervisorOptions options_;

    std::mutex opMu_;
    std::mutex mu_;
    std::shared_ptr<Core> cmd_;  // the current core
    std::string kind_;
    std::chrono::system_clock::time_point started_;
    std::optional<std::int64_t> exitCode_;
    int port_ = 0;
    UniqueFd logf_;
    RingBuffer tail_;
    std::uint64_t gen_ = 0;

    std::vector<std::shared_ptr<UniqueFd>> watcherCancels_;  // under mu_; eventfds that end the watchers
    TaskSet tasks_;
};

}  // namespace harlix::service
