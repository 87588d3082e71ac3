/*
 * Moves the calling thread into a network namespace and back with unshare, setns and bind mounts.
 * Handles to the thread's own namespaces are opened before anything changes and held until the
 * destructor goes back through them. Both ends must run on the same thread, since setns moves only
 * its caller.
 */
#include "support/netns_thread.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace harlix::test {

namespace {
int openNamespace(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }
}  // namespace

ThreadInNamespace::ThreadInNamespace(const NetNamespace& ns) {
    // Namespaces belong to threads: /proc/self would give the main thread's instead.
    savedNet_ = openNamespace("/proc/thread-self/ns/net");
    savedMount_ = openNamespace("/proc/thread-self/ns/mnt");
    const int target = openNamespace("/run/netns/" + ns.name());
    if (savedNet_ < 0 || savedMount_ < 0 || target < 0) {
        error_ = "cannot open the namespaces";
        if (target >= 0) ::close(target);
        return;
    }
    entered_ = ::unshare(CLONE_NEWNS) == 0;
    // As a slave, the new mount tree passes nothing back. Otherwise the bind mounts below could
    // spread and cover the system's own /etc files.
    const bool slave = entered_ && ::mount("none", "/", nullptr, MS_REC | MS_SLAVE, nullptr) == 0;
    const bool joined = slave && ::setns(target, CLONE_NEWNET) == 0;
    ::close(target);
    if (!joined) {
        error_ = std::string("cannot enter the network namespace: ") + std::strerror(errno);
        return;
    }
    const std::filesystem::path etc = "/etc/netns/" + ns.name();
    for (const char* file : {"hosts", "resolv.conf"}) {
        if (!std::filesystem::exists(etc / file)) continue;
        const std::string over = std::string("/etc/") + file;
        if (::mount((etc / file).c_str(), over.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            error_ = "cannot lay " + (etc / file).string() + " over " + over + ": " + std::strerror(errno);
            return;
        }
    }
}

ThreadInNamespace::~ThreadInNamespace() {
    // Set as soon as the mount namespace is new, so an entry that failed halfway is undone too.
    if (entered_) {
        // Entering a mount namespace moves to its root: keep the folder the test is in.
        const int cwd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::setns(savedNet_, CLONE_NEWNET);
        ::unshare(CLONE_FS);  // threads started inside share this one's root and folder; setns refuses that
        ::setns(savedMount_, CLONE_NEWNS);
        if (cwd >= 0) {
            if (::fchdir(cwd) != 0) {
            }
            ::close(cwd);
        }
    }
    if (savedNet_ >= 0) ::close(savedNet_);
    if (savedMount_ >= 0) ::close(savedMount_);
}

}  // namespace harlix::test
