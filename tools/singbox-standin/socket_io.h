#pragma once

#include "traffic_meter.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

// Reads a socket through a buffer, waiting on the socket and a stop descriptor together, so that
// a stop or a silent peer ends a read that would otherwise wait for ever.
class SocketReader {
public:
    SocketReader(int fd, int stopFd, std::chrono::milliseconds idle = std::chrono::seconds(30));

    // Nothing when the peer closed, the stop came or the peer stayed silent for the idle time.
    std::optional<uint8_t> peek();
    std::optional<uint8_t> byte();
    std::optional<std::string> read(size_t n);
    // Up to and including `end`, when it comes within `limit` bytes.
    std::optional<std::string> until(const std::string& end, size_t limit);
    // What was read past the last answer, handed on as it is.
    std::string takeBuffered();

private:
    bool fill();

    int fd_;
    int stopFd_;
    std::chrono::milliseconds idle_;
    std::string buffer_;
};

// Writes all of `data`; false when the peer is gone or the stop came first.
bool sendAll(int fd, std::string_view data, int stopFd);

struct Dialed {
    int fd = -1;        // connected, or -1
    std::string error;  // as Go words it: "dial tcp 127.0.0.1:9: connect: connection refused"
};

// A TCP connection to host:port (a name is looked up first), within `timeout` unless stopped.
Dialed dialTcp(const std::string& host, int port, int stopFd, std::chrono::milliseconds timeout);

// Copies bytes both ways until both sides have ended (or the stop comes), passing each side's end
// on as a half close, and counts them into `meter`.
void relay(int client, int server, int stopFd, TrafficMeter& meter);

// "host:port", with brackets around an IPv6 host.
std::string joinHostPort(const std::string& host, int port);

}  // namespace standin
