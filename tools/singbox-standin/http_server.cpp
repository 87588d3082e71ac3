/*
 * Answers HTTP requests on connections handed over by the listener, running one serve loop per
 * connection. The loop collects bytes until a full head is there, parses it, drops the body, calls
 * the handler and sends either a sized reply or a chunked stream. Bytes read past one request stay
 * in the buffer for the next. Stopping sets a flag shared by the loops and by sleepFor, so a
 * streaming handler that sleeps there learns that it must end.
 */
#include "http_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace standin {
namespace {

constexpr size_t kMaxHead = 65536;

bool sendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        // A send may take only part of the data, so the loop goes on from the offset reached.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could
        // end the process.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "Error";
    }
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool parseHead(const std::string& head, HttpRequest& req, std::string& version) {
    auto lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    auto sp1 = first.find(' ');
    auto sp2 = first.rfind(' ');
    // With no space, or just one, the line lacks one of method, target and version. For "GET
    // /dns/query?name=a HTTP/1.1" the first and last spaces enclose the target, which then splits
    // at "?".
    if (sp1 == std::string::npos || sp2 == sp1) return false;
    req.method = first.substr(0, sp1);
    std::string target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    version = first.substr(sp2 + 1);
    auto q = target.find('?');
    req.path = percentDecode(target.substr(0, q));
    if (q != std::string::npos) req.query = target.substr(q + 1);
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        auto end = head.find("\r\n", pos);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(pos, end - pos);
        pos = end + 2;
        if (line.empty()) break;
        auto colon = line.find(':');
        if (colon == std::string::npos) return false;
        // Names are lowered so that lookups such as "content-length" match any spelling; a
        // repeated header keeps its last value.
        req.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
    }
    return true;
}

}  // namespace

std::string percentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // "%2F" becomes "/", while an incomplete or non-hex escape such as "%2" or "%zz" is copied
        // unchanged.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<std::string> HttpRequest::queryValue(const std::string& name) const {
    size_t pos = 0;
    // The first matching pair wins. For "a=1&b", "a" gives "1", "b" gives an empty string and "c"
    // gives nothing, so callers can tell an empty value from a missing one.
    while (pos <= query.size()) {
        auto end = query.find('&', pos);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(pos, end - pos);
        auto eq = pair.find('=');
        if (percentDecode(pair.substr(0, eq)) == name)
            return eq == std::string::npos ? std::string() : percentDecode(pair.substr(eq + 1));
        pos = end + 1;
    }
    return std::nullopt;
}

HttpServer::HttpServer(Handler handler)
    : handler_(std::move(handler)), listener_([this](int fd) { serve(fd); }) {}

HttpServer::~HttpServer() { stop(); }

std::optional<std::string> HttpServer::listen(const std::string& host, int port) {
    return listener_.listen(host, port, "tcp");
}

void HttpServer::stop() {
    {
        // The flag is atomic, yet it is set under the lock: otherwise a sleeper that has just
        // checked it but is not yet waiting could miss the notification and sleep its full time.
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    wake_.notify_all();
    listener_.stop();
}

bool HttpServer::sleepFor(std::chrono::milliseconds d) {
    std::unique_lock lock(mu_);
    // The predicate ignores spurious wakeups and returns at once if the stop came before the call.
    wake_.wait_for(lock, d, [this] { return stopping_.load(); });
    return !stopping_;
}

void HttpServer::serve(int fd) {
    std::string buffer;
    char chunk[8192];
    while (!stopping_) {
        size_t headEnd;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            // Checked before each read, so a head without an end can pass the limit by at most one
            // chunk.
            if (buffer.size() > kMaxHead) return;
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        HttpRequest req;
        std::string version;
        // The two extra bytes keep the line break that ends the last header line.
        if (!parseHead(buffer.substr(0, headEnd + 2), req, version)) {
            sendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        buffer.erase(0, headEnd + 4);
        // Request bodies carry nothing the API reads; skip them.
        size_t length = 0;
        if (auto it = req.headers.find("content-length"); it != req.headers.end())
            length = static_cast<size_t>(std::strtoull(it->second.c_str(), nullptr, 10));
        while (buffer.size() < length) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        // What remains may be the start of a pipelined request, which the next round parses before
        // reading more.
        buffer.erase(0, length);

        std::string connection = lower(req.headers.count("connection") ? req.headers["connection"] : "");
        // HTTP/1.0 closes unless asked to keep the connection; other versions keep it unless asked
        // to close.
        bool keepAlive = version == "HTTP/1.0" ? connection == "keep-alive" : connection != "close";

        HttpResponse res = handler_(req);
        std::string head = "HTTP/1.1 " + std::to_string(res.status) + " " + reason(res.status) +
                           "\r\nContent-Type: application/json\r\n";
        if (res.stream) {
            head += "Transfer-Encoding: chunked\r\n\r\n";
            if (!sendAll(fd, head)) return;
            while (auto piece = res.stream()) {
                // A chunk of size zero marks the end of a chunked body, so an empty piece must not
                // be sent.
                if (piece->empty()) continue;
                char size[32];
                std::snprintf(size, sizeof size, "%zx\r\n", piece->size());
                if (!sendAll(fd, size + *piece + "\r\n")) return;
            }
            sendAll(fd, "0\r\n\r\n");
            return;
        }
        head += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
        if (!keepAlive) head += "Connection: close\r\n";
        head += "\r\n";
        // A HEAD reply still carries the length the body would have, but not the body itself.
        if (!sendAll(fd, head + (req.method == "HEAD" ? "" : res.body)) || !keepAlive) return;
    }
}

}  // namespace standin
