#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/net_namespace.h"

namespace harlix::test {

// A slow line between two network namespaces: a TUN device in each ("hxa" in a, "hxb" in b),
// joined by a thread of the test that hands every packet on after a fixed delay (netem is not
// available here), with a token bucket (tc tbf) on both devices' way out. Addresses 10.77.0.1 in
// a and 10.77.0.2 in b, each the other's peer. The devices go with the object.
class TunLink {
public:
    struct Options {
        std::chrono::milliseconds delay{20};  // each way, per packet
        std::string rate = "20mbit";          // tbf rate, each way
    };
    static constexpr const char* kAddressA = "10.77.0.1";
    static constexpr const char* kAddressB = "10.77.0.2";

    TunLink(NetNamespace& a, NetNamespace& b, Options options);
    ~TunLink();
    TunLink(const TunLink&) = delete;
    TunLink& operator=(const TunLink&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    bool setUp(NetNamespace& ns, const std::string& device, const char* local, const char* peer, int& fd);
    void bridge();

    Options options_;
    int fdA_ = -1;
    int fdB_ = -1;
    int wake_ = -1;  // eventfd that ends the bridge
    std::thread thread_;
    std::string error_;
};

}  // namespace harlix::test
