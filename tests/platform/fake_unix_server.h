#pragma once

// A Unix-socket peer for client tests: it accepts connections, reads one line from each, lets a
// handler choose the raw bytes to write back, and then keeps the connection until the client
// closes, or closes it itself when the handler asks.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace harlix::test {

class FakeUnixServer {
public:
    using Clock = std::chrono::steady_clock;
    struct Request {
        std::string line;  // without its line feed
        Clock::time_point arrived;
        Clock::time_point answered = Clock::time_point::max();  // when the reply (or the close) went out
    };
    struct Reply {
        std::string bytes;                     // written as they are, line feed or not
        bool closeAfter = false;               // end the stream after the bytes
        std::chrono::milliseconds silence{0};  // stays silent this long before answering
    };
    // What to write back; none closes without a reply.
    using Handler = std::function<std::optional<Reply>(const std::string& line)>;

    // A handler that always gives the same bytes and keeps the connection open.
    static Handler answering(std::string bytes) {
        return [bytes](const std::string&) { return std::optional<Reply>(Reply{bytes}); };
    }

    FakeUnixServer(std::string path, Handler handler)
        : path_(std::move(path)), handler_(std::move(handler)) {}
    ~FakeUnixServer() { close(); }
    FakeUnixServer(const FakeUnixServer&) = delete;
    FakeUnixServer& operator=(const FakeUnixServer&) = delete;

    bool listen() {
        std::lock_guard lock(mu_);
        if (fd_ >= 0 || stopping_) return fd_ >= 0;
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
        ::unlink(path_.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        acceptor_ = std::thread([this] { acceptLoop(); });
        return true;
    }

    // Starts listening once `file` exists: stands for a service that something else starts.
    void listenWhenExists(std::string file) {
        watcher_ = std::thread([this, file] {
            struct stat st {};
            while (!stopping_ && ::stat(file.c_str(), &st) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!stopping_) listen();
        });
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(mu_);
        return requests_;
    }
    int connections() const { return connections_; }

    void close() {
        if (stopping_.exchange(true)) return;
        if (watcher_.joinable()) watcher_.join();
        {
            std::lock_guard lock(mu_);
            if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
        }
        if (acceptor_.joinable()) acceptor_.join();
        {
            std::lock_guard lock(mu_);
            for (int c : clients_) ::shutdown(c, SHUT_RDWR);
        }
        for (auto& t : workers_) t.join();
        if (fd_ >= 0) ::close(fd_);
        for (int c : clients_) ::close(c);
        ::unlink(path_.c_str());
    }

private:
    void acceptLoop() {
        for (;;) {
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                if (errno == EINTR) continue;
                return;
            }
            std::lock_guard lock(mu_);
            if (stopping_) {
                ::close(c);
                return;
            }
            ++connections_;
            clients_.push_back(c);
            workers_.emplace_back([this, c] { serve(c); });
        }
    }

    void serve(int c) {
        std::string data;
        char buf[65536];
        while (data.find('\n') == std::string::npos) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            data.append(buf, static_cast<size_t>(n));
        }
        if (data.empty()) return;
        Request r;
        r.line = data.substr(0, data.find('\n'));
        r.arrived = Clock::now();
        size_t index;
        {
            // Recorded on arrival, so a client that has its reply (or gave up) finds it here.
            std::lock_guard lock(mu_);
            index = requests_.size();
            requests_.push_back(r);
        }
        std::optional<Reply> reply = handler_(r.line);
        if (reply && reply->silence.count() > 0) sleepUnlessStopping(reply->silence);
        {
            std::lock_guard lock(mu_);
            requests_[index].answered = Clock::now();
        }
        if (reply) {
            size_t sent = 0;
            while (sent < reply->bytes.size()) {
                ssize_t n = ::send(c, reply->bytes.data() + sent, reply->bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
        }
        if (!reply || reply->closeAfter) {
            ::shutdown(c, SHUT_RDWR);
            return;
        }
        // Held open until the client is done, so a client must stop at the reply's line feed.
        while (::recv(c, buf, sizeof buf, 0) > 0) {
        }
    }

    void sleepUnlessStopping(std::chrono::milliseconds span) {
        auto until = Clock::now() + span;
        while (!stopping_ && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    std::string path_;
    Handler handler_;
    mutable std::mutex mu_;
    int fd_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread acceptor_;
    std::thread watcher_;
    std::list<std::thread> workers_;
    std::vector<int> clients_;
    std::vector<Request> requests_;
};

}  // namespace harlix::test
