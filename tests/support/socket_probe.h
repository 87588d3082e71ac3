#pragma once

#include <string>

namespace harlix::test {

// True when something accepts a connection on the Unix socket at path; the connection is closed
// at once.
bool unixSocketAnswers(const std::string& path);

// True when something accepts a TCP connection on the IPv4 address and port; closed at once.
bool tcpPortAnswers(const std::string& address, int port);

}  // namespace harlix::test
