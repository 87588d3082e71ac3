#include "service/engine_supervisor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "service/base64.h"
#include "service/engine_core.h"
#include "service/error_keys.h"
#include "service/state_folder.h"

namespace harlix::service {

namespace fs = std::filesystem;

EngineSupervisor::EngineSupervisor(ServicePaths paths, ProcessLauncher& launcher, ServiceLog& log,
                                   SupervisorOptions options)
    : paths_(std::move(paths)), launcher_(launcher), log_(log), options_(options), tail_(options.tailMax) {}

EngineSupervisor::~EngineSupervisor() {
    {
        std::lock_guard lock(mu_);
        cancelWatchersLocked();
    }
    StopForShutdown();
    // A core that outlived both kills still has a reaper; it dies with the launcher at the latest.
    tasks_.joinAll();
}

StartResult EngineSupervisor::Start(const std::string& kind, const std::string& config,
                                    const std::string& mgmtPassword, const std::string& secret,
                                    std::uint32_t clientPid, const PeerInfo* peer) {
    std::string b64error;
    std::optional<std::string> decoded = decodeBase64(config, b64error);
    if (!decoded) return {kErrCoreLaunchFailed, "config is not base64: " + b64error};
    if (clientPid != 0 && (peer == nullptr || static_cast<pid_t>(clientPid) != peer->pid)) {
        return {kErrCoreLaunchFailed, "clientPid " + std::to_string(clientPid) + " is not the caller's pid " +
                                          std::to_string(peer ? peer->pid : 0)};
    }

    std::lock_guard op(opMu_);
    std::unique_lock lock(mu_);
    StopResult stopped = stopLocked(lock);
    if (stopped.running) return {stopped.code, stopped.detail};
    port_ = 0;

    if (Error err = ensureStateDirs(paths_)) return {kErrCoreLaunchFailed, *err};
    Built built;
    if (kind == "openvpn")
        built = openvpnCommand(*decoded, mgmtPassword);
    else if (kind == "singbox")
        built = singboxCommand(*decoded, secret, peer);
    else
        return {kErrCoreLaunchFailed, "unknown engine " + kind};
    if (!built.command) return {built.code, built.detail};
    Command& command = *built.command;
    auto dropRunFiles = [&] {
        std::error_code ec;
        for (const auto& f : command.runFiles) fs::remove(f, ec);
    };

    tail_.Reset();
    logf_.reset(::open((paths_.logsDir() / "core.log").c_str(),
                       O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (logf_.valid()) ::fchmod(logf_.get(), 0600);
    for (const std::string& note : command.notes) {
        tail_.append(note + "\n");
        if (logf_.valid()) (void)!::write(logf_.get(), (note + "\r\n").data(), note.size() + 2);
    }

    UniqueFd cancel(::eventfd(0, EFD_CLOEXEC));
    if (!cancel.valid()) {
        dropRunFiles();
        return {kErrCoreLaunchFailed, "eventfd: " + lastErrnoText()};
    }
    LaunchResult launched = launcher_.launch(command.spec);
    if (!launched.process) {
        dropRunFiles();
        logf_.reset();
        return {kErrCoreLaunchFailed,
                "start " + fs::path(command.spec.program).filename().string() + ": " + launched.error};
    }

    auto core = std::make_shared<Core>();
    core->pid = launched.process->pid;
    core->programName = fs::path(command.spec.program).filename().string();
    core->runFiles = command.runFiles;
    core->output = std::move(launched.process->output);
    core->pumpCancel = std::move(cancel);
    cmd_ = core;
    kind_ = kind;
    started_ = std::chrono::system_clock::now();
    exitCode_.reset();
    port_ = command.port;
    std::uint64_t gen = ++gen_;

    tasks_.spawn([this, core] { pump(core); });
    tasks_.spawn([this, core] { reap(core); });
    if (clientPid != 0) {
        auto watchCancel = std::make_shared<UniqueFd>(::eventfd(0, EFD_CLOEXEC));
        watcherCancels_.push_back(watchCancel);
        pid_t pid = peer->pid;
        auto pidfd = peer->pidfd;
        tasks_.spawn([this, pidfd, pid, gen, watchCancel] { watchClient(pidfd, pid, gen, watchCancel); });
    }
    return {{}, {}, port_};
}

StopResult EngineSupervisor::Stop() {
    std::lock_guard op(opMu_);
    std::unique_lock lock(mu_);
    return stopLocked(lock);
}

StopResult EngineSupervisor::StopForShutdown() {
    std::unique_lock lock(mu_);
    return stopLocked(lock);
}

StopResult EngineSupervisor::stopLocked(std::unique_lock<std::mutex>& lock) {
    std::shared_ptr<Core> core = cmd_;
    if (!core) return {};
    // A copy of its own: a stop request and the service's stop may wait on the same core at once.
    std::shared_future<void> done = core->done;
    auto ready = [&](std::chrono::milliseconds wait) {
        return done.wait_for(wait) == std::future_status::ready;
    };
    // Signals go out only under the lock and only while the reaper has not seen the exit, so a
    // pid that the system may hand out again is never signalled.
    bool exited = core->exited;
    bool sent = !exited && launcher_.signalGroup(core->pid, SIGTERM);
    lock.unlock();
    bool ended = false;
    if (sent || exited) ended = ready(options_.gracefulWait);
    if (!ended) {
        lock.lock();
        if (!core->exited) launcher_.signalGroup(core->pid, SIGKILL);
        lock.unlock();
        ended = ready(options_.forcedWait);
    }
    lock.lock();
    if (!ended && !ready(std::chrono::milliseconds(0))) {
        std::string detail = "core pid " + std::to_string(core->pid) + " did not end";
        log_.line("stop: " + detail);
        return {true, kErrCoreLaunchFailed, detail};
    }
    if (cmd_ == core) {
        cancelWatchersLocked();
        cmd_.reset();
        kind_.clear();
        logf_.reset();
        std::error_code ec;
        for (const char* name : {"config.json", "config.ovpn", "mgmt.pw"})
            fs::remove(paths_.runDir() / name, ec);
    }
    return {};
}

void EngineSupervisor::cancelWatchersLocked() {
    for (auto& c : watcherCancels_) {
        std::uint64_t one = 1;
        if (c->valid()) (void)!::write(c->get(), &one, sizeof one);
    }
    watcherCancels_.clear();
}

EngineStatus EngineSupervisor::Status() {
    std::lock_guard lock(mu_);
    EngineStatus s;
    s.running = cmd_ != nullptr && !exitCode_.has_value();
    if (cmd_) s.kind = kind_;
    s.exitCode = exitCode_;
    s.log = tail_.String();
    return s;
}

int EngineSupervisor::port() {
    std::lock_guard lock(mu_);
    return port_;
}

std::uint64_t EngineSupervisor::generation() {
    std::lock_guard lock(mu_);
    return gen_;
}

}  // namespace harlix::service
