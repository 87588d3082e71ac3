/*
 * Prepares the commands that start the two engines, sing-box and OpenVPN. Both builders check the
 * program file first, then filter the caller's config, write the result into the run folder and
 * return a command with its arguments, files and port. A refusal returns no command but an error
 * key and a detail text, and files written up to then are removed. The sing-box path also kills
 * leftover processes of the same program before it picks a port.
 */
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "service/config_hardening.h"
#include "service/engine_supervisor.h"
#include "service/error_keys.h"
#include "service/install_folder_check.h"
#include "service/ovpn_sanitizer.h"
#include "service/port_picker.h"
#include "service/state_folder.h"
#include "service/trust_check.h"
#include "service/tun_adapter.h"
#include "service/user_rules_folder.h"

namespace harlix::service {

namespace fs = std::filesystem;

EngineSupervisor::Built EngineSupervisor::singboxCommand(const std::string& config, const std::string& secret,
                                                         const PeerInfo* peer) {
    auto program = paths_.binPath("sing-box");
    if (!program) return {std::nullopt, kErrSingboxNotFound, "sing-box is not in the install directory"};
    if (Error err = writableByOthers(*program)) return {std::nullopt, kErrCoreLaunchFailed, *err};
    // Comes before the port is picked, because a killed stray gives up the port it held.
    reapStrayCores(*program);
    int port = pickPort(options_.singboxPort);

    std::optional<UserRules> rules;
    // Without a peer, or when no folder is found for it, rules stays empty and hardening refuses
    // any rule set that names a local path.
    if (peer != nullptr) {
        if (auto folder = userRulesFolder(*peer)) rules = UserRules{*folder, peer->uid};
    }
    HardenedConfig hardened = HardenSingbox(config, paths_.cachePath().string(), port, secret, rules);
    if (hardened.error) return {std::nullopt, kErrCoreLaunchFailed, *hardened.error};

    fs::path file = paths_.runDir() / "config.json";
    // A failed write may leave part of the config behind, so the file is removed before the error
    // is returned.
    if (Error err = writeSecret(file, hardened.document)) {
        std::error_code ec;
        fs::remove(file, ec);
        return {std::nullopt, kErrCoreLaunchFailed, "write config: " + *err};
    }
    Command c;
    c.spec = {program->string(), {"run", "-c", file.string()}, paths_.stateRoot.string()};
    c.runFiles = {file};
    c.port = port;
    return {std::move(c), {}, {}};
}

EngineSupervisor::Built EngineSupervisor::openvpnCommand(const std::string& config,
                                                         const std::string& mgmtPassword) {
    auto program = paths_.openvpnPath();
    if (!program) return {std::nullopt, kErrCoreLaunchFailed, "openvpn is not in the install directory"};
    if (Error err = writableByOthers(*program)) return {std::nullopt, kErrCoreLaunchFailed, *err};

    SanitizedOvpn filtered = FilterOvpn(config);
    const std::string& profile = filtered.profile;
    // Looks at the filtered profile, the same text that is written below, not at what the caller
    // sent.
    if (!OvpnHasRemote(profile))
        return {std::nullopt, kOpenVpnBadProfile, "the profile names no server (`remote`)"};

    Command c;
    for (const std::string& note : filtered.notes) c.notes.push_back("profile filter: " + note);
    // From here on failures must go through this, as it deletes each file listed so far. Files are
    // listed before they are written, so a partly written one goes too, and one that never came to
    // exist does no harm.
    auto fail = [&](std::string code, std::string detail) {
        std::error_code ec;
        for (const auto& f : c.runFiles) fs::remove(f, ec);
        return Built{std::nullopt, std::move(code), std::move(detail)};
    };
    fs::path file = paths_.runDir() / "config.ovpn";
    c.runFiles.push_back(file);
    if (Error err = writeSecret(file, profile)) return fail(kErrCoreLaunchFailed, "write profile: " + *err);
    if (Error err = TunAdapter(options_.tunDevice).ensure()) return fail(kErrTunAdapterFailed, *err);

    c.spec.program = program->string();
    // At script security 1 OpenVPN may call only built-in programs such as ip, not scripts of the
    // user's.
    c.spec.args = {"--config", file.string(), "--script-security", "1", "--verb", "3"};
    c.spec.workDir = paths_.stateRoot.string();
    // An empty password means no management interface at all, so no port is picked and no hold is
    // set.
    if (!mgmtPassword.empty()) {
        fs::path pw = paths_.runDir() / "mgmt.pw";
        c.runFiles.push_back(pw);
        if (Error err = writeSecret(pw, mgmtPassword + "\n"))
            return fail(kErrCoreLaunchFailed, "write management password: " + *err);
        c.port = pickPort(options_.openvpnPort);
        // The hold keeps OpenVPN from connecting before the app has attached and seen every state.
        for (std::string a : {std::string("--management"), std::string("127.0.0.1"), std::to_string(c.port),
                              pw.string(), std::string("--management-hold")})
            c.spec.args.push_back(a);
    }
    return {std::move(c), {}, {}};
}

// Sing-box processes of the same program left by an earlier run of the service (same user as the
// service); those of other users, such as the app's own proxy-mode engine, stay.
void EngineSupervisor::reapStrayCores(const fs::path& program) {
    std::string wanted = cleanPath(program.string());
    int found = 0;
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr) return;
    while (dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        // /proc also has entries that are not processes: "self" parses as 0, and a name with
        // anything after its digits fails the end test. The service's own pid is left out as well.
        if (pid <= 0 || *end != '\0' || pid == ::getpid()) continue;
        fs::path proc = fs::path("/proc") / e->d_name;
        struct stat st {};
        // The owner of a /proc entry is normally the process's effective user. A process that has
        // ended since the listing fails stat and is passed over.
        if (::stat(proc.c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        std::error_code ec;
        if (cleanPath(fs::read_symlink(proc / "exe", ec).string()) != wanted || ec) continue;
        // Signal through a pidfd taken after the check, so a reused pid is not hit.
        UniqueFd pidfd = openPidfd(static_cast<pid_t>(pid));
        // The program link is read a second time because the pid may have changed hands between
        // the first reading and the opening of the pidfd.
        if (!pidfd.valid() || cleanPath(fs::read_symlink(proc / "exe", ec).string()) != wanted || ec)
            continue;
        log_.line("killing stray core pid " + std::to_string(pid));
        ::syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0);
        ++found;
    }
    ::closedir(dir);
    // SIGKILL is sent without waiting for the process to end, so one pause follows for all of
    // them, and none when nothing was found.
    if (found > 0) std::this_thread::sleep_for(options_.strayPause);
}

}  // namespace harlix::service
