#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace harlix::test {

// A real OpenVPN server (UDP, tls-crypt, the easy-rsa PKI of tests/fixtures/service/pki) that also
// asks every client for a user name and password and accepts only the pair it was made with,
// checked by a small script. It runs in a network namespace of its own, reached over a veth pair
// with a /30 of 10.215.N.0; its tunnel is 10.216.N.0/24 with the server at .1. Needs root and
// `ip netns`; available() says whether it could start and why not.
class OpenVpnAuthServer {
public:
    OpenVpnAuthServer(std::string user, std::string password);
    ~OpenVpnAuthServer();
    OpenVpnAuthServer(const OpenVpnAuthServer&) = delete;
    OpenVpnAuthServer& operator=(const OpenVpnAuthServer&) = delete;

    bool available() const { return pid_ > 0; }
    const std::string& whyNot() const { return whyNot_; }

    const std::string& address() const { return address_; }              // on the veth pair
    const std::string& tunnelAddress() const { return tunnelAddress_; }  // inside the tunnel
    int port() const { return 1194; }

    // A client profile with the key material inline and "auth-user-pass" without credentials;
    // extra goes before the blocks.
    std::string clientProfile(const std::string& extra = "") const;

    // From inside the namespace, on tunnelAddress():port, sends `bytes` zero bytes to every TCP
    // connection and closes it, until the server goes. False when the listener did not come up.
    bool serveDownload(int port, std::size_t bytes);

private:
    bool sh(const std::string& command);

    TempDir dir_{"harlix-ovpn-auth"};
    std::string ns_;
    std::string vethRoot_;
    std::string address_;
    std::string rootAddress_;
    std::string tunnelAddress_;
    pid_t pid_ = -1;
    std::vector<pid_t> helpers_;
    std::string whyNot_;
};

}  // namespace harlix::test
