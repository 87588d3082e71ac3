#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

namespace harlix::test {

// One request as nginx logged it (written once the answer went out, so poll for it).
struct LoggedRequest {
    std::string serverName;  // the TLS server name the client sent; empty without TLS or SNI
    std::string method;
    std::string uri;  // path and query as sent
    int status = 0;
    std::string alpn;        // the application protocol agreed in TLS ("http/1.1", "h2", empty)
    std::string connection;  // nginx's connection number: requests on one connection share it
    std::string deviceId;    // X-Device-Id
    std::string authorization;
    std::string pairToken;  // X-Pair-Token
    std::string userAgent;
    std::string accept;
    std::string body;  // only where the site reads it (echo_read_request_body)
};

// A fake backend for the clients of the maker's backend, with nothing leaving the machine.
//
// Constructing it moves the calling thread (the one that runs the test's event loop) into a
// network namespace of its own, as "ip netns exec" would: only loopback, and an
// /etc/resolv.conf that names a port where nothing listens, so a name resolves only through a
// pin or the DNS-over-HTTPS servers here. Programs the test starts afterwards run in it too. The
// thread goes back to its own namespaces when the object goes; one at a time per thread.
//
// Inside, one nginx (with the echo module, for delays and request bodies) serves:
// - the DNS-over-HTTPS servers on 127.0.0.11 to 127.0.0.14, port 443, with certificates for
//   their addresses; 11 and 12 answer "/dns-query", 13 and 14 "/resolve", each from its own
//   answer files (setDohAnswer); a host without an answer file gets a 404;
// - the test's sites, each with a certificate of a fresh test CA for the names it lists.
// Every site logs the TLS server name and the request (requests()).
class FakeBackend {
public:
    struct Site {
        std::string address = "127.0.0.2";
        int port = 443;
        // DNS names the site's certificate holds; none gives a certificate for its address.
        std::vector<std::string> certNames;
        // Inside server {}: the locations. "@ROOT@" is root(), "@SITE@" the site's own folder under it.
        std::string directives = "location / { }";
        bool tls = true;
        bool http2 = false;  // offer "h2" beside "http/1.1"
    };
    struct Options {
        std::vector<Site> sites;
        // Per DNS-over-HTTPS server: whether it runs (else its address refuses connections) and
        // how long it waits before it answers.
        std::array<bool, 4> dohUp{true, true, true, true};
        std::array<int, 4> dohDelayMs{0, 0, 0, 0};
    };

    explicit FakeBackend(Options options);
    ~FakeBackend();
    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }  // why it did not come up, with nginx's log

    NetNamespace& netns() { return *ns_; }
    // The test CA's certificate (PEM): what the clients must trust (HARLIX_EXTRA_CA).
    std::filesystem::path caFile() const { return dir_.path() / "ca.pem"; }
    std::filesystem::path root() const { return dir_.path() / "www"; }
    std::filesystem::path siteRoot(std::size_t site) const;  // "@SITE@"
    // Writes a file under root() (folders made as needed).
    void put(const std::string& relative, const std::string& content) const;

    // "https://NAME[:port]" with the site's first certificate name, else its address.
    std::string origin(std::size_t site) const;
    std::vector<LoggedRequest> requests(std::size_t site) const;

    // Milliseconds as the echo module's echo_sleep takes them ("2.5"; at most three decimals).
    static std::string echoSeconds(int ms);

    // The DNS-over-HTTPS servers' addresses, in order (the two "/dns-query" ones first).
    static std::vector<std::string> dohAddresses();
    // The JSON body server `resolver` (0 to 3) answers for `host`; an empty text removes it.
    void setDohAnswer(std::size_t resolver, const std::string& host, const std::string& json) const;
    // Every server answers `host` with these A records.
    void setDohAddresses(const std::string& host, const std::vector<std::string>& addresses) const;
    std::vector<LoggedRequest> dohRequests(std::size_t resolver) const;

    // An nftables rule in the namespace that drops every packet to the address (connections to
    // it then time out instead of being refused).
    bool dropPacketsTo(const std::string& address);

    // A certificate of the test CA for the names (DNS) and addresses (IP), for a server of the
    // test's own; empty paths when openssl failed.
    struct Certificate {
        std::filesystem::path cert;
        std::filesystem::path key;
    };
    Certificate issue(const std::string& label, const std::vector<std::string>& names,
                      const std::vector<std::string>& addresses) const;

private:
    bool enter();
    void leave();
    bool makeCa();
    bool start();
    std::string config() const;
    std::string logText() const;

    Options options_;
    TempDir dir_{"harlix-backend"};
    std::unique_ptr<NetNamespace> ns_;
    int savedNet_ = -1;
    int savedMount_ = -1;
    bool entered_ = false;
    std::vector<Certificate> siteCerts_;
    Certificate dohCert_;
    ChildProgram nginx_;
    int dropTables_ = 0;
    std::string error_;
};

}  // namespace harlix::test
