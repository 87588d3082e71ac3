#pragma once

#include "engine_document.h"
#include "http_server.h"
#include "outbound_dialer.h"
#include "trace_log.h"
#include "traffic_meter.h"

#include <chrono>

namespace standin {

// The engine's local controller API as our callers use it: /version, /traffic, /connections,
// /proxies, /proxies/{name}, /proxies/{name}/delay, /dns/query. Every request needs the bearer secret when
// the document sets one. /traffic and /connections count the bytes in `meter`. A delay through a
// direct, SOCKS or HTTP outbound is a real GET of its URL (an https URL: the connection to it);
// through other outbounds a TCP connect to their server. /dns/query follows the document's dns
// rules to a real query of the rule's server.
class ControllerApi {
public:
    ControllerApi(const EngineDocument& doc, const TrafficMeter& meter, TraceLog& trace);

    HttpResponse handle(const HttpRequest& req);
    void attach(HttpServer& server) { server_ = &server; }

private:
    bool authorised(const HttpRequest& req) const;
    HttpResponse traffic();
    HttpResponse connections() const;
    HttpResponse proxies() const;
    HttpResponse proxy(const std::string& name) const;
    HttpResponse delay(const std::string& name, const HttpRequest& req) const;
    HttpResponse dnsQuery(const HttpRequest& req) const;
    HttpResponse urlDelay(const Outbound& through, const std::string& url, int timeoutMs) const;
    int stopFd() const { return server_ ? server_->stopFd() : -1; }
    nlohmann::json describe(const Outbound& o) const;
    double secondsUp() const;

    const EngineDocument& doc_;
    const TrafficMeter& meter_;
    TraceLog& trace_;
    HttpServer* server_ = nullptr;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace standin
