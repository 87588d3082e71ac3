#pragma once

#include "support/child_program.h"
#include "support/test_paths.h"

#include <string>
#include <vector>

namespace harlix::test {

class NetNamespace;

// A real dnsmasq answering over UDP and TCP on one address and port, from fixed records only (no
// upstream, no hosts file), stopped by pid when the object goes. Started inside a namespace when
// one is given; ready once its TCP port accepts.
class DnsmasqServer {
public:
    struct Record {
        std::string name;
        std::string address;  // IPv4
    };

    DnsmasqServer(std::vector<Record> records, std::string address = "127.0.0.2",
                  const NetNamespace* netns = nullptr, int port = 0);
    DnsmasqServer(const DnsmasqServer&) = delete;
    DnsmasqServer& operator=(const DnsmasqServer&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }  // why it did not start, with its log
    const std::string& address() const { return address_; }
    int port() const { return port_; }

private:
    bool start(const NetNamespace* netns);

    std::vector<Record> records_;
    std::string address_;
    int port_ = 0;
    bool fixedPort_ = false;
    TempDir dir_{"harlix-dnsmasq"};
    ChildProgram program_;
    std::string error_;
};

}  // namespace harlix::test
