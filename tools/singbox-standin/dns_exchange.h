#pragma once

#include "engine_document.h"

#include <chrono>
#include <string>
#include <vector>

namespace standin {

struct DnsAnswer {
    bool answered = false;               // a DNS reply came back (a name error is a reply too)
    std::string error;                   // why none did, as the engine words it
    int rcode = 0;                       // the reply's response code
    std::vector<std::string> addresses;  // A or AAAA records of the reply
};

// Asks `server` for the A (or AAAA) record of `name`: over UDP or TCP as its type says; other
// types (TLS, HTTPS, QUIC) are only reached by a TCP connect, which counts as an answer.
DnsAnswer exchangeDns(const DnsServer& server, const std::string& name, bool ipv6, int stopFd,
                      std::chrono::milliseconds timeout);

// The port a server of this type is asked on when it names none.
int defaultDnsPort(const std::string& type);

}  // namespace standin
