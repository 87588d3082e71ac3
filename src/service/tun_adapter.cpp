#include "service/tun_adapter.h"

#include <fcntl.h>
#include <unistd.h>

namespace harlix::service {

Error TunAdapter::ensure() const {
    int fd = ::open(device_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return "open " + device_ + ": " + lastErrnoText();
    ::close(fd);
    return std::nullopt;
}

}  // namespace harlix::service
