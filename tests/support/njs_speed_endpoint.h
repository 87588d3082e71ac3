#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

namespace harlix::test {

// A speed-test endpoint: nginx with its JavaScript module, inside a network namespace, on port
// 443 of one address, with a certificate of the committed test CA (tests/fixtures/tls/ca.pem, which
// clients trust through HARLIX_EXTRA_CA). It serves
//   GET /cdn-cgi/trace       a small text page;
//   GET /__down?bytes=N      exactly N bytes with a Content-Length;
//   POST /__up               any body, answered with 200 once all of it has arrived.
// One process (no master), so a test may stop it with SIGSTOP.
class NjsSpeedEndpoint {
public:
    struct Options {
        std::string address = "127.0.0.1";
        std::vector<std::string> certNames{"speed.harlix.test"};  // DNS names the certificate holds
        std::string listenOptions;                                // after "ssl", e.g. "sndbuf=64k"
        // >= 0: every download sends that many bytes (chunked, without a length), then nothing
        // for 30 s
        long pauseAfter = -1;
    };

    NjsSpeedEndpoint(const NetNamespace& ns, Options options);
    ~NjsSpeedEndpoint() = default;
    NjsSpeedEndpoint(const NjsSpeedEndpoint&) = delete;
    NjsSpeedEndpoint& operator=(const NjsSpeedEndpoint&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }  // why it did not start, with nginx's log
    pid_t pid() const { return program_.pid(); }

    // One logged request: written once its answer went out, so poll for the lines expected.
    struct Request {
        std::string method;
        std::string uri;  // path and query
        int status = 0;
        std::string connection;  // nginx's connection number: requests on one connection share it
        std::string serverName;  // the TLS server name the client sent
        long bodyBytes = 0;      // request body length (uploads)
    };
    std::vector<Request> requests() const;

private:
    bool issueCertificate();
    std::string config() const;

    const NetNamespace& ns_;
    Options options_;
    TempDir dir_{"harlix-speed"};
    ChildProgram program_;
    std::string error_;
};

}  // namespace harlix::test
