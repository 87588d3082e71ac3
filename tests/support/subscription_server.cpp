/*
 * Serves subscription answers for tests, from nginx for fixed replies and from a Python script
 * where the timing matters. The site functions build nginx location blocks as text, and the
 * constructor hands them to NginxServer in a fixed order that the URL helpers rely on. @ROOT@ and
 * @PORT0@ stay in that text as placeholders. The link files are written after the server object
 * exists, and several locations serve the same file, so those answers differ only in their
 * headers.
 */
#include "support/subscription_server.h"

#include "support/poll.h"
#include "support/socket_probe.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace harlix::test {

namespace {

const char* kUuid = "b831381d-6324-4d53-ad4f-8cda48b30811";

// The title "🇩🇪 Berlin Panel" as UTF-8 bytes.
const char* kFlagTitle = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Berlin Panel";

// A quote inside the value gets a backslash so that it does not end the nginx string:
// filename="plain.txt" goes out as filename=\"plain.txt\". Bytes beyond ASCII pass through
// unchanged.
std::string quotedForNginx(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\' || c == '$') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Without "always" nginx adds headers only to certain success and redirect codes, so the /status/
// answers would lose theirs. The trailing space lets directives follow one another on a line.
std::string header(const std::string& name, const std::string& value) {
    return "add_header " + name + " " + quotedForNginx(value) + " always; ";
}

std::string textFile(const std::string& name) {
    return "default_type text/plain; alias @ROOT@/" + name + "; ";
}

std::string httpSite() {
    std::ostringstream d;
    // The upload is hexadecimal beside decimal fields: 0x400 is 1024. Values with spaces at their
    // ends keep them because they are quoted.
    d << "location = /full { " << textFile("links.b64")
      << header("subscription-userinfo", "upload=0x400; download=2048; total=10737418240; expire=4102444800")
      << header("profile-title", "base64:" + SubscriptionServer::base64(kFlagTitle))
      << header("announce", SubscriptionServer::announce700()) << header("harlix-speed-test", " OFF ")
      << header("profile-web-page-url", "  https://panel.example/account  ")
      << header("support-url", "tg://resolve?domain=harlix_support") << "}\n";
    d << "location = /raw-title { " << textFile("links.txt") << header("profile-title", "Ünïcødé Panel")
      << "}\n";
    // Both forms of the name are sent, so a client that reads the plain one ends up with
    // plain.txt.
    d << "location = /disposition { " << textFile("links.txt")
      << header("content-disposition",
                "attachment; filename=\"plain.txt\"; "
                "filename*=UTF-8''%F0%9F%87%B3%F0%9F%87%B1%20Amsterdam.txt")
      << "}\n";
    d << "location = /expire-only { " << textFile("links.txt")
      << header("subscription-userinfo", "expire=1999999999") << "}\n";
    d << "location = /no-usage { " << textFile("links.txt") << "}\n";
    d << "location = /empty { default_type text/plain; "
      << header("subscription-userinfo", "upload=1; download=2; total=3")
      << header("announce", "Maintenance tonight") << header("profile-web-page-url", "https://panel.example/")
      << "return 200 \"\"; }\n";
    // The doubled backslash leaves \n in the nginx text, where nginx itself turns it into a
    // newline.
    for (int status : {401, 403, 404, 500})
        d << "location = /status/" << status << " { " << header("announce", "refused") << "return " << status
          << " \"no\\n\"; }\n";
    // /raw-title sends no usage header, so a total of 9 seen after following the redirect can only
    // have come from the redirect itself.
    d << "location = /moved { " << header("subscription-userinfo", "upload=9; download=9; total=9")
      << header("profile-title", "The redirect's own") << "return 302 /raw-title; }\n";
    // Header names ignore case, so these two are one header sent twice, with uploads 1 and 2.
    d << "location = /twice { " << textFile("links.txt") << header("subscription-userinfo", "upload=1")
      << header("Subscription-Userinfo", "upload=2") << "}\n";
    // The upload is above 18446744073709551615, the largest unsigned 64-bit value, while the total
    // is exactly the largest signed one. The download of 7 between them is an ordinary number.
    d << "location = /overflow { " << textFile("links.txt")
      << header("subscription-userinfo", "upload=99999999999999999999; download=7; total=0x7fffffffffffffff")
      << "}\n";
    // Written without header(), which would put a backslash before the dollar sign; nginx has to
    // see $http_x_via as a variable to echo the request's X-Via.
    d << "location = /via { " << textFile("links.txt") << "add_header profile-title $http_x_via always; }\n";
    // There is no alias here: the rest of the URL path picks the file that put() stored under
    // file/.
    d << "location /file/ { default_type text/plain; }\n";
    return d.str();
}

std::string httpsSite() {
    std::ostringstream d;
    d << "location = /full { " << textFile("links.b64")
      << header("profile-title", "base64:" + SubscriptionServer::base64(kFlagTitle)) << "}\n";
    d << "location = /to-http { return 302 http://127.0.0.2:@PORT0@/raw-title; }\n";
    return d.str();
}

// Forward proxy: absolute URLs of any host go to the http site.
std::string proxySite() {
    return "location / { proxy_pass http://127.0.0.2:@PORT0@; proxy_set_header X-Via own-proxy; }\n";
}

}  // namespace

SubscriptionServer::SubscriptionServer() {
    // The order sets the indexes used elsewhere: 0 for url() and @PORT0@, 1 for httpsUrl(), 2 for
    // proxyRule().
    nginx_ = std::make_unique<NginxServer>(std::vector<NginxServer::Site>{
        NginxServer::Site{false, {}, {}, httpSite()}, NginxServer::tlsSite(httpsSite()),
        NginxServer::Site{false, {}, {}, proxySite()}});
    nginx_->put("links.txt", links());
    nginx_->put("links.b64", base64(links()));
    closedPort_ = freePort("127.0.0.3");
}

std::string SubscriptionServer::proxyRule() const {
    return "PROXY 127.0.0.2:" + std::to_string(nginx_->port(2));
}

std::string SubscriptionServer::unreachableUrl(const std::string& path) const {
    return "http://127.0.0.3:" + std::to_string(closedPort_) + path;
}

std::string SubscriptionServer::caFile() { return fixture("tls/ca.pem").string(); }

std::vector<std::string> SubscriptionServer::linkList() {
    std::vector<std::string> list;
    for (int i = 1; i <= 3; ++i)
        list.push_back(std::string("vless://") + kUuid + "@198.51.100." + std::to_string(i) +
                       ":443?security=tls&type=tcp&sni=node.example#Node%20" + std::to_string(i));
    // A subscription's information line: a server that is no server.
    list.push_back(std::string("vless://") + kUuid + "@0.0.0.0:1?type=tcp#Traffic%3A%2010%20GB");
    return list;
}

std::string SubscriptionServer::links() {
    std::string text;
    for (const std::string& link : linkList()) text += link + "\n";
    return text;
}

// Three bytes become four characters of six bits each, and a shorter rest is padded: "Man" gives
// TWFu, "Ma" gives TWE= and "M" gives TQ==. Empty input gives an empty string.
std::string SubscriptionServer::base64(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Adding to i, rather than subtracting from size(), avoids unsigned wraparound for inputs
    // shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts keep bytes from 0x80 up, as in the UTF-8 title, from being sign-extended into
        // the neighbouring bits.
        const unsigned v =
            (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
    }
    if (i < bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= (unsigned char)bytes[i + 1] << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string SubscriptionServer::announce700() {
    std::string text;
    // Each piece is ten characters because i % 10 stays a single digit, so 70 pieces make exactly
    // 700 and the cut below removes nothing.
    for (int i = 0; text.size() < 700; ++i) text += "Notice " + std::to_string(i % 10) + ". ";
    return text.substr(0, 700);
}

DripServer::DripServer() {
    const int port = freePort("127.0.0.2");
    // Any request not starting with GET /slow gets the drip: 100000 promised bytes at one per 0.2
    // seconds take over five hours, so a client has to give up by itself. Each connection has its
    // own thread, so a dripping one does not hold up the others.
    const char* script = R"(
import socket, sys, threading, time
def serve(conn):
    try:
        request = conn.recv(65536)
        if request.startswith(b"GET /slow"):
            time.sleep(1.0)
            body = b"vless://b831381d-6324-4d53-ad4f-8cda48b30811@198.51.100.9:443?security=tls#Slow\n"
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nprofile-title: Slow answer\r\n"
                         b"Connection: close\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
            return
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100000\r\n\r\n")
        while True:
            conn.sendall(b"v")
            time.sleep(0.2)
    except OSError:
        pass
    finally:
        conn.close()
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.2", int(sys.argv[1])))
s.listen(16)
while True:
    c, _ = s.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
)";
    if (!child_.start({"python3", "-c", script, std::to_string(port)}, (dir_ / "drip.log").string())) return;
    // port_ is set only once the script answers, so ok() stays false if python3 does not start or
    // is not listening within ten seconds. The probe's own connection also gets the drip, until
    // sending to the closed peer raises OSError and ends its thread.
    if (pollUntil([&] { return tcpPortAnswers("127.0.0.2", port); }, std::chrono::seconds(10))) port_ = port;
}

}  // namespace harlix::test
