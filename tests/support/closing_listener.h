#pragma once

#include <thread>

namespace harlix::test {

// Listens on 127.0.0.1 and closes every connection it accepts: a server of a protocol the
// stand-in engine only reaches. Made inside a network namespace, it listens there.
class ClosingListener {
public:
    ClosingListener();
    ~ClosingListener();
    ClosingListener(const ClosingListener&) = delete;
    ClosingListener& operator=(const ClosingListener&) = delete;

    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace harlix::test
