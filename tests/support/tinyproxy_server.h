#pragma once

#include <string>

#include "support/child_program.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

namespace harlix::test {

// Debian's tinyproxy inside a network namespace, on a free port of one address, letting CONNECT
// through to port 443 only, with Basic credentials when a user is given. It resolves names with
// the namespace's hosts file.
class TinyproxyServer {
public:
    struct Options {
        std::string address = "127.0.0.1";
        int port = 8888;
        std::string user;  // empty: no credentials asked
        std::string password;
    };

    TinyproxyServer(const NetNamespace& ns, Options options);
    TinyproxyServer(const TinyproxyServer&) = delete;
    TinyproxyServer& operator=(const TinyproxyServer&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const Options& options() const { return options_; }
    std::string log() const;

private:
    const NetNamespace& ns_;
    Options options_;
    TempDir dir_{"harlix-tinyproxy"};
    ChildProgram program_;
    std::string error_;
};

}  // namespace harlix::test
