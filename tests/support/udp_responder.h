#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace harlix::test {

// A scripted UDP peer on a loopback address for probe tests. Every datagram it receives is
// recorded and handed to the script, whose replies go out after their delay from the socket the
// reply names: the one the datagram came to, another port of that address, or the same port of
// another address (for peers that must be ignored). Runs on a thread of its own until it goes.
class UdpResponder {
public:
    enum class From { same, otherPort, otherAddress };
    struct Reply {
        std::string bytes;
        int delayMs = 0;
        From from = From::same;
    };
    // index counts the datagrams received so far, from 0.
    using Script = std::function<std::vector<Reply>(const std::string& datagram, int index)>;

    explicit UdpResponder(Script script, std::string address = "127.0.0.2",
                          std::string otherAddress = "127.0.0.3");
    ~UdpResponder();
    UdpResponder(const UdpResponder&) = delete;
    UdpResponder& operator=(const UdpResponder&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& address() const { return address_; }
    int port() const { return port_; }

    std::vector<std::string> received() const;

private:
    void run();

    Script script_;
    std::string address_;
    int port_ = 0;
    int fd_ = -1;
    int otherPortFd_ = -1;
    int otherAddressFd_ = -1;
    std::string error_;
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace harlix::test
