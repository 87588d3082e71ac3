#pragma once

#include <string>

#include "support/net_namespace.h"

namespace harlix::test {

// Moves the calling thread (the one that runs the test's event loop) into the namespace as
// "ip netns exec" would: a mount namespace of its own in which the namespace's hosts and
// resolv.conf files (when set) lie over the system's, then the network namespace. Threads and
// programs started afterwards are inside too. Back to its own namespaces when the object goes.
class ThreadInNamespace {
public:
    explicit ThreadInNamespace(const NetNamespace& ns);
    ~ThreadInNamespace();
    ThreadInNamespace(const ThreadInNamespace&) = delete;
    ThreadInNamespace& operator=(const ThreadInNamespace&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    int savedNet_ = -1;
    int savedMount_ = -1;
    bool entered_ = false;
    std::string error_;
};

}  // namespace harlix::test
