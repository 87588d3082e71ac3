#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace harlix::test {

// A real nginx on a loopback address (127.0.0.2 by default), one process, started with a config
// generated in its own temporary folder and stopped by pid when the object goes.
//
// Each site is one `server {}` block on a port of its own. Its directives may name
// "@PORT0@", "@PORT1@", ... (the sites' ports, for redirects between them) and "@ROOT@"
// (the document root every site serves, see root()).
class NginxServer {
public:
    struct Site {
        bool tls = false;
        std::filesystem::path cert;  // PEM chain and key for tls sites
        std::filesystem::path key;
        std::string directives;  // inside server {}
    };

    explicit NginxServer(std::vector<Site> sites, std::string address = "127.0.0.2");
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }  // why it did not start, with nginx's log

    const std::string& address() const { return address_; }
    int port(std::size_t site = 0) const { return ports_.at(site); }
    std::string origin(std::size_t site = 0) const;  // "http(s)://address:port"
    std::filesystem::path root() const { return dir_.path() / "www"; }

    // Writes a file under root() (folders made as needed).
    void put(const std::string& relative, const std::string& content) const;

    // Request lines "METHOD /path" in the order nginx logged them (a line is written once the
    // answer has been sent, so poll for the lines expected).
    std::vector<std::string> requests() const;

    // Convenience for a site that serves root() over TLS with the trusted test certificate.
    static Site tlsSite(std::string directives = {});

private:
    bool start();
    bool _startOnce();
    std::string config() const;
    std::string logText() const;

    std::vector<Site> sites_;
    std::string address_;
    TempDir dir_{"harlix-nginx"};
    std::vector<int> ports_;
    pid_t pid_ = -1;
    std::string error_;
};

// A free TCP port on the address right now (another process may take it before it is used).
int freePort(const std::string& address);

}  // namespace harlix::test
