#pragma once

#include <string>

#include "support/openvpn_server.h"

namespace harlix::test {

// A real OpenVPN server (UDP, tls-crypt, the easy-rsa PKI of tests/fixtures/service/pki) that also
// asks every client for a user name and password and accepts only the pair it was made with,
// checked by a small script. It runs in a network namespace of its own, reached over a veth pair
// with a /30 of 10.215.N.0; its tunnel is 10.216.N.0/24 with the server at .1. Needs root and
// `ip netns`; available() says whether it could start and why not.
class OpenVpnAuthServer : public OpenVpnServer {
public:
    OpenVpnAuthServer(std::string user, std::string password);

    // A client profile with "auth-user-pass" without credentials; extra goes before the blocks.
    std::string clientProfile(const std::string& extra = "") const {
        return OpenVpnServer::clientProfile("auth-user-pass\n" + extra);
    }
};

}  // namespace harlix::test
