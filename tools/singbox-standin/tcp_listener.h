#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace standin {

// A listening TCP socket with one thread per accepted connection, as the engine's local servers
// need in tests. stop() ends every thread: accepted sockets are shut down and stopFd() turns
// readable (hung up) for the helpers that wait on other sockets as well.
class TcpListener {
public:
    // Serves one accepted socket; the socket is closed after it returns.
    using Serve = std::function<void(int fd)>;

    explicit TcpListener(Serve serve);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Binds and starts accepting. The failure reads as Go's: "listen tcp4 127.0.0.1:80: bind: ...",
    // `network` being the word after "listen".
    std::optional<std::string> listen(const std::string& host, int port, const std::string& network);
    void stop();

    bool stopping() const { return stopping_; }
    int stopFd() const { return stopPipe_[0]; }

private:
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptLoop();
    void reapFinished();

    Serve serve_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};
    std::mutex mu_;
    std::list<std::unique_ptr<Connection>> connections_;
};

// Error texts as the engine prints them: "address already in use".
std::string errorText(int code);

}  // namespace standin
