#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/unique_fd.h"

namespace harlix::service {

// Who is at the other end of a socket connection.
struct PeerInfo {
    pid_t pid = 0;
    uid_t uid = 0;
    std::string image;                // resolved path of its executable; empty when it could not be read
    std::string imageError;           // why image is empty
    std::shared_ptr<UniqueFd> pidfd;  // a handle on the process itself, so a reused pid cannot fool a watcher
    // Read from /proc/<pid> while the pidfd showed the process alive before and after, so they are
    // the peer's own even if its pid is taken by another process later.
    std::vector<std::string> loaderVariables;  // of kLoaderVariables, those its environment sets
    pid_t tracerPid = 0;                       // who ptraces it; 0 for nobody
    std::string processError;                  // why the environment or the status could not be read
    bool ended = false;                        // it was gone by the end of the check: nothing above is its
};

// Variables that make the dynamic loader run code the program did not bring. Present counts, even
// empty: whether the loader would act on an empty value is not worth the argument.
inline constexpr const char* kLoaderVariables[] = {"LD_PRELOAD", "LD_LIBRARY_PATH", "LD_AUDIT"};

class PeerCheck {
public:
    virtual ~PeerCheck() = default;
    // The peer of a connected socket, or none with the reason in error.
    virtual std::optional<PeerInfo> peerOf(int socketFd, std::string& error) const = 0;
};

// SO_PEERCRED for pid and uid, SO_PEERPIDFD (or pidfd_open) for the handle, taken before anything is
// read; then /proc/<pid>/exe for the image and /proc/<pid>/environ and status for the rest; then
// the handle is asked whether the process still lives. A live process keeps its pid, so everything
// read in between was its own. pidfd_open (kernels before SO_PEERPIDFD) still leaves the gap
// between the connect and the open, which no later check can close.
class SocketPeerCheck : public PeerCheck {
public:
    std::optional<PeerInfo> peerOf(int socketFd, std::string& error) const override;
};

// A pidfd for pid, or an invalid one.
UniqueFd openPidfd(pid_t pid);

// The names of kLoaderVariables set in a /proc/<pid>/environ text (NUL-separated NAME=value).
std::vector<std::string> loaderVariablesIn(std::string_view environment);
// The TracerPid of a /proc/<pid>/status text; none when it has no such line.
std::optional<pid_t> tracerPidIn(std::string_view status);

}  // namespace harlix::service
