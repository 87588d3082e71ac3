#pragma once

#include "tcp_listener.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace standin {

struct HttpRequest {
    std::string method;
    std::string path;                            // percent-decoded, without the query
    std::string query;                           // raw, without "?"
    std::map<std::string, std::string> headers;  // names in lower case

    std::optional<std::string> queryValue(const std::string& name) const;  // percent-decoded
};

struct HttpResponse {
    int status = 200;
    std::string body;
    // When set, the body is sent chunked: each call gives the next chunk, or nothing to end the body.
    std::function<std::optional<std::string>()> stream;
};

// A plain HTTP/1.1 server with one thread per connection; enough for a local controller API.
class HttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit HttpServer(Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and starts accepting; the error text names the address on failure.
    std::optional<std::string> listen(const std::string& host, int port);
    void stop();

    // Readable once the server stops, for work of a handler that must end with it.
    int stopFd() const { return listener_.stopFd(); }

    // Sleeps up to `d`; false when the server is stopping (streams end then).
    bool sleepFor(std::chrono::milliseconds d);

private:
    void serve(int fd);

    Handler handler_;
    std::atomic<bool> stopping_{false};
    std::mutex mu_;
    std::condition_variable wake_;
    TcpListener listener_;  // last: its threads use the members above until it stops
};

std::string percentDecode(const std::string& text);

}  // namespace standin
