/*
 * Opens TCP sockets on a port the kernel picks, either kept listening for the life of a
 * TcpListener or closed at once to yield a port that refuses connections. Both go through
 * boundSocket(), which reports the port and any error through its reference arguments. For a
 * network namespace, the socket is made on a short-lived thread.
 */
#include "support/tcp_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace harlix::test {

namespace {

// A socket bound to address (port 0: any free one), listening when asked; its descriptor or -1.
int boundSocket(const std::string& address, bool listening, int& port, std::string& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port asks the kernel for any free one.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    if (fd < 0 || ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        (listening && ::listen(fd, 64) != 0)) {
        error = "cannot listen on " + address + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    // The chosen port is known only after bind, so it is read back from the socket.
    socklen_t length = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    port = ntohs(sa.sin_port);
    return fd;
}

}  // namespace

TcpListener::TcpListener(const std::string& address, const NetNamespace* ns) : address_(address) {
    if (!ns) {
        fd_ = boundSocket(address, true, port_, error_);
        return;
    }
    // A socket belongs to the namespace of the thread that made it.
    std::thread([&] {
        // Only this thread changes namespace, so the caller stays in its own. The join below makes
        // fd_, port_ and error_ ready before the constructor returns.
        const int target = ::open(("/run/netns/" + ns->name()).c_str(), O_RDONLY | O_CLOEXEC);
        if (target < 0 || ::unshare(CLONE_FS) != 0 || ::setns(target, CLONE_NEWNET) != 0) {
            error_ = "cannot enter " + ns->name() + ": " + std::strerror(errno);
            if (target >= 0) ::close(target);
            return;
        }
        ::close(target);
        // The socket stays in that namespace after the thread ends, so the object can hold and
        // close it from any thread.
        fd_ = boundSocket(address, true, port_, error_);
    }).join();
}

TcpListener::~TcpListener() {
    if (fd_ >= 0) ::close(fd_);
}

int closedPort(const std::string& address) {
    int port = 0;
    std::string error;
    // Bound but never listening, so no connection can complete even before the close; on failure
    // the port stays 0.
    const int fd = boundSocket(address, false, port, error);
    if (fd >= 0) ::close(fd);
    return port;
}

}  // namespace harlix::test
