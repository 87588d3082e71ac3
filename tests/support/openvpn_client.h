#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/standin_engine.h"  // freeLoopbackPort
#include "support/test_paths.h"

namespace harlix::test {

// A real OpenVPN client process started the way the service starts one: the profile from a file,
// the management interface on 127.0.0.1 with a password file, held until a management client
// releases it. Stopped by pid when the object goes.
class OpenVpnClient {
public:
    // extraArgs follow the service's arguments (for example "--management-query-passwords").
    OpenVpnClient(const std::string& profile, const std::string& managementPassword,
                  std::vector<std::string> extraArgs = {});
    ~OpenVpnClient();
    OpenVpnClient(const OpenVpnClient&) = delete;
    OpenVpnClient& operator=(const OpenVpnClient&) = delete;

    bool started() const { return pid_ > 0; }
    int managementPort() const { return port_; }
    pid_t pid() const { return pid_; }
    bool signal(int sig);  // to the process, while it runs
    bool running();
    std::string log() const;  // what OpenVPN printed so far

private:
    TempDir dir_{"harlix-ovpn-client"};
    int port_ = 0;
    pid_t pid_ = -1;
    bool reaped_ = false;
};

}  // namespace harlix::test
