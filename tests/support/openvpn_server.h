#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/test_paths.h"

namespace harlix::test {

// A real OpenVPN server (UDP, tls-crypt, the easy-rsa PKI of tests/fixtures/service/pki) in a
// network namespace of its own, reached from the root namespace over a veth pair with a /30 of
// 10.213.N.0 that only exists on this machine. Needs root and `ip netns`; available() says whether
// it could start and why not.
class OpenVpnServer {
public:
    OpenVpnServer();
    ~OpenVpnServer();
    OpenVpnServer(const OpenVpnServer&) = delete;
    OpenVpnServer& operator=(const OpenVpnServer&) = delete;

    bool available() const { return pid_ > 0; }
    const std::string& whyNot() const { return whyNot_; }

    std::string address() const { return address_; }  // the server's address in its namespace
    int port() const { return 1194; }

    // A client profile for this server with the key material inline; extra goes before the blocks.
    // Without withRemote the caller names the server itself (in extra).
    std::string clientProfile(const std::string& extra = "", bool withRemote = true) const;

    static std::string fixture(const std::string& name);  // text of a pki/ file

private:
    bool sh(const std::string& command);

    TempDir dir_{"harlix-ovpn-server"};
    std::string ns_;
    std::string vethRoot_;
    std::string address_;
    std::string rootAddress_;
    pid_t pid_ = -1;
    std::string whyNot_;
};

// True when this process may make network namespaces (root with `ip netns`), else the reason.
bool canUseNetns(std::string& whyNot);

}  // namespace harlix::test
