#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace harlix::test {

// Where a test server lives and what it adds to its configuration.
struct OpenVpnServerSetup {
    std::string tag = "v";  // names its namespace and veth pair, with the pid
    int linkNet = 213;      // the veth pair is 10.<linkNet>.N.0/30
    int tunnelNet = 214;    // the tunnel is 10.<tunnelNet>.N.0/24, the server at .1
    bool tlsCrypt = true;   // false leaves the control channel's protection to extraConfig
    // Writes what the extra directives need into the server's folder and returns them.
    std::function<std::string(const std::filesystem::path& folder)> extraConfig;
};

// A real OpenVPN server (UDP, tls-crypt, the easy-rsa PKI of tests/fixtures/service/pki) in a
// network namespace of its own, reached from the root namespace over a veth pair with a /30 that
// only exists on this machine. Needs root and `ip netns`; available() says whether it could start
// and why not.
class OpenVpnServer {
public:
    OpenVpnServer() : OpenVpnServer(OpenVpnServerSetup{}) {}
    explicit OpenVpnServer(const OpenVpnServerSetup& setup);
    ~OpenVpnServer();
    OpenVpnServer(const OpenVpnServer&) = delete;
    OpenVpnServer& operator=(const OpenVpnServer&) = delete;

    bool available() const { return pid_ > 0; }
    const std::string& whyNot() const { return whyNot_; }

    const std::string& address() const { return address_; }              // on the veth pair
    const std::string& tunnelAddress() const { return tunnelAddress_; }  // inside the tunnel
    int port() const { return 1194; }

    // A client profile for this server with the key material inline; extra goes before the blocks.
    // Without withRemote the caller names the server itself (in extra).
    std::string clientProfile(const std::string& extra = "", bool withRemote = true) const;

    // From inside the namespace, on tunnelAddress():port, sends `bytes` zero bytes to every TCP
    // connection and closes it, until the server goes. False when the listener did not come up.
    bool serveDownload(int port, std::size_t bytes);

    static std::string fixture(const std::string& name);  // text of a pki/ file

private:
    bool sh(const std::string& command);

    TempDir dir_{"harlix-ovpn-server"};
    std::string ns_;
    std::string vethRoot_;
    std::string address_;
    std::string rootAddress_;
    std::string tunnelAddress_;
    pid_t pid_ = -1;
    int slotLock_ = -1;  // holds the subnets' slot
    std::vector<pid_t> helpers_;
    std::string whyNot_;
};

// True when this process may make network namespaces (root with `ip netns`), else the reason.
bool canUseNetns(std::string& whyNot);

}  // namespace harlix::test
