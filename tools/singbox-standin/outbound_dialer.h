#pragma once

#include "engine_document.h"

#include <chrono>
#include <string>

namespace standin {

// Where a connection goes: a name or an IP literal, and a port.
struct Destination {
    std::string host;
    int port = 0;
};

struct Upstream {
    int fd = -1;        // connected and past any proxy handshake, or -1
    std::string error;  // why not
    std::string early;  // bytes the server sent along with the proxy's answer
};

// Opens connections through the document's outbounds: "direct", "socks" (SOCKS5) and "http"
// (CONNECT) forward; groups follow their chosen member; "block" and the protocols the stand-in
// cannot speak fail, unless the "carry_unspoken" control asks to carry those as if it could.
class OutboundDialer {
public:
    explicit OutboundDialer(const EngineDocument& doc,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // An empty tag stands for the engine's own direct outbound (a document without outbounds).
    Upstream dial(const std::string& tag, const Destination& to, int stopFd) const;

private:
    Upstream throughUnspoken(const Outbound& out, const Destination& to, int stopFd) const;
    Upstream throughSocks(const Outbound& out, const Destination& to, int stopFd) const;
    Upstream throughHttp(const Outbound& out, const Destination& to, int stopFd) const;

    const EngineDocument& doc_;
    std::chrono::milliseconds timeout_;
};

// "outbound/socks[tag]", as the engine names an outbound in its messages.
std::string outboundName(const Outbound& out);

}  // namespace standin
