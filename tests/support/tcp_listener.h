#pragma once

#include <string>

#include "support/net_namespace.h"

namespace harlix::test {

// A listening TCP socket that nobody accepts from: a connect to it completes in the kernel, so its
// time is the path's alone. Made inside a network namespace when one is given. Closed with the object.
class TcpListener {
public:
    explicit TcpListener(const std::string& address, const NetNamespace* ns = nullptr);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    // "address:port"
    std::string target() const { return address_ + ":" + std::to_string(port_); }

private:
    std::string address_;
    int fd_ = -1;
    int port_ = 0;
    std::string error_;
};

// A port of address that was free a moment ago, with nothing listening on it: connects are refused.
int closedPort(const std::string& address);

}  // namespace harlix::test
