#include "support/dnsmasq_server.h"

#include "support/net_namespace.h"
#include "support/nginx_server.h"
#include "support/poll.h"
#include "support/socket_probe.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace harlix::test {

DnsmasqServer::DnsmasqServer(std::vector<Record> records, std::string address, const NetNamespace* netns,
                             int port)
    : records_(std::move(records)), address_(std::move(address)), port_(port), fixedPort_(port > 0) {
    // A port picked as free can be taken before dnsmasq binds it; try again with new ones.
    for (int attempt = 0; attempt < 5 && !start(netns); ++attempt) {
    }
}

bool DnsmasqServer::start(const NetNamespace* netns) {
    if (!fixedPort_) port_ = freePort(netns ? "127.0.0.1" : address_);
    const std::string log = (dir_ / "dnsmasq.log").string();
    std::vector<std::string> args = {"dnsmasq",
                                     "--keep-in-foreground",
                                     "--conf-file=/dev/null",
                                     "--no-resolv",
                                     "--no-hosts",
                                     "--no-poll",
                                     "--bind-interfaces",
                                     "--user=root",
                                     "--pid-file=",
                                     "--log-facility=-",
                                     "--listen-address=" + address_,
                                     "--port=" + std::to_string(port_)};
    for (const Record& r : records_) args.push_back("--address=/" + r.name + "/" + r.address);
    if (netns) args = netns->inside(args);
    if (!program_.start(args, log)) {
        error_ = "fork failed";
        return false;
    }
    auto answers = [&] { return tcpPortAnswers(address_, port_); };
    bool up = false;
    pollUntil([&] { return program_.exited() || (up = netns ? netns->check(answers) : answers()); },
              std::chrono::seconds(10), std::chrono::milliseconds(20));
    if (up) {
        error_.clear();
        return true;
    }
    program_.stop();
    std::ostringstream text;
    text << std::ifstream(log).rdbuf();
    error_ = "dnsmasq did not answer: " + text.str();
    return false;
}

}  // namespace harlix::test
