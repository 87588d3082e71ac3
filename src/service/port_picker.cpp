#include "service/port_picker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "service/unique_fd.h"

namespace harlix::service {

namespace {

int listenOn(int port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return -1;
    int one = 1;  // as a listener of the engine would: a port in TIME_WAIT is still free
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    if (::listen(fd.get(), 1) != 0) return -1;
    socklen_t len = sizeof addr;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
    return ntohs(addr.sin_port);
}

}  // namespace

int pickPort(int preferred) {
    if (listenOn(preferred) == preferred) return preferred;
    int chosen = listenOn(0);
    return chosen > 0 ? chosen : preferred;
}

}  // namespace harlix::service
