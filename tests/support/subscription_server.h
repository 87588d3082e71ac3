#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/nginx_server.h"
#include "support/test_paths.h"

namespace harlix::test {

// A subscription panel as nginx serves one on 127.0.0.2: an http site, an https site with the
// test certificate (trusted through tests/fixtures/tls/ca.pem) and a forward proxy that takes
// absolute URLs and hands them to the http site with "X-Via: own-proxy". Headers are sent as
// panels send them (add_header ... always). Paths of the http site:
//   /full         base64 body of links(); 0x usage, base64 title, 700-character announce,
//                 " OFF " speed-test word, a padded web page and a tg support link
//   /raw-title    links() as text, the title as raw UTF-8 bytes
//   /disposition  links() as text, the title only in "filename*" of Content-Disposition
//   /expire-only  links() as text, a usage header with only an expiry
//   /no-usage     links() as text, no header of the panel's at all
//   /empty        an empty 200 with usage, announce and a web page
//   /status/401, /status/403, /status/404, /status/500
//   /moved        302 to /raw-title, with a usage header and a title of its own
//   /twice        the usage header sent twice
//   /overflow     an upload beyond 64 bits beside a download of 7 and the largest total
//   /via          links() as text, titled with the X-Via header it was asked with
//   /file/NAME    whatever put() wrote under NAME, no headers of the panel's
// The https site serves /full and /to-http (302 down to the http site's /raw-title).
class SubscriptionServer {
public:
    SubscriptionServer();

    bool ok() const { return nginx_->ok(); }
    const std::string& error() const { return nginx_->error(); }

    std::string url(const std::string& path) const { return nginx_->origin(0) + path; }
    std::string httpsUrl(const std::string& path) const { return nginx_->origin(1) + path; }
    // The own-proxy rule of the forward proxy: "PROXY 127.0.0.2:PORT".
    std::string proxyRule() const;
    // An http URL on 127.0.0.3, where nothing listens.
    std::string unreachableUrl(const std::string& path) const;
    void put(const std::string& name, const std::string& content) const {
        nginx_->put("file/" + name, content);
    }
    // Request lines the sites logged, in order ("GET /full").
    std::vector<std::string> requests() const { return nginx_->requests(); }

    static std::string caFile();
    // Three vless links ("vless://...#Node N") and one information line, as lines.
    static std::string links();
    static std::vector<std::string> linkList();
    static std::string base64(const std::string& bytes);
    static std::string announce700();

private:
    std::unique_ptr<NginxServer> nginx_;
    int closedPort_ = 0;
};

// A slow server, python3 on 127.0.0.2, stopped by pid with the object: /drip answers 200 with a
// long Content-Length and then sends one byte every 200 ms; /slow answers one link titled
// "Slow answer" after a second.
class DripServer {
public:
    DripServer();
    bool ok() const { return port_ > 0; }
    std::string url() const { return "http://127.0.0.2:" + std::to_string(port_) + "/drip"; }
    std::string slowUrl() const { return "http://127.0.0.2:" + std::to_string(port_) + "/slow"; }

private:
    TempDir dir_{"harlix-drip"};
    ChildProgram child_;
    int port_ = 0;
};

}  // namespace harlix::test
