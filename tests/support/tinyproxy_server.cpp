/*
 * Writes a tinyproxy configuration into a private folder, starts the program inside the namespace
 * and waits in the constructor until its port answers. Success and failure both end up in error_,
 * which is empty only when the proxy listens, so ok() is to be checked before the proxy is used.
 * The log file stays readable through log() as long as the object lives.
 */
#include "support/tinyproxy_server.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "support/poll.h"
#include "support/socket_probe.h"

namespace harlix::test {

TinyproxyServer::TinyproxyServer(const NetNamespace& ns, Options options)
    : ns_(ns), options_(std::move(options)) {
    std::ofstream conf(dir_ / "tinyproxy.conf", std::ios::trunc);
    conf << "Port " << options_.port << "\nListen " << options_.address << "\nTimeout 60\n"
         << "LogFile \"" << (dir_ / "tinyproxy.log").string() << "\"\nLogLevel Info\nMaxClients 64\n"
         << "ConnectPort 443\nDisableViaHeader Yes\n";
    if (!options_.user.empty()) conf << "BasicAuth " << options_.user << " " << options_.password << "\n";
    // Puts the buffered text into the file before the program reads it.
    conf.close();
    if (!program_.start(ns_.inside({"tinyproxy", "-d", "-c", (dir_ / "tinyproxy.conf").string()}),
                        (dir_ / "tinyproxy.out").string())) {
        error_ = "cannot start tinyproxy";
        return;
    }
    const std::string address = options_.address;
    const int port = options_.port;
    // The port exists inside the namespace, so the probe runs there too. An early exit ends the
    // wait at once instead of using up the 10 seconds.
    const bool up = pollUntil(
        [&] { return program_.exited() || ns_.check([&] { return tcpPortAnswers(address, port); }); },
        std::chrono::seconds(10), std::chrono::milliseconds(50));
    // The wait also succeeds when the program exits, hence the second look.
    if (!up || program_.exited()) {
        std::ifstream out(dir_ / "tinyproxy.out");
        std::ostringstream s;
        s << out.rdbuf();
        error_ = "tinyproxy did not listen: " + s.str() + log();
    }
}

std::string TinyproxyServer::log() const {
    std::ifstream in(dir_ / "tinyproxy.log");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace harlix::test
