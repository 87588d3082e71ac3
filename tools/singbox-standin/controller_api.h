#pragma once

#include "engine_document.h"
#include "http_server.h"
#include "traffic_meter.h"

#include <chrono>

namespace standin {

// The engine's local controller API as our callers use it: /version, /traffic, /connections,
// /proxies, /proxies/{name}, /proxies/{name}/delay, /dns/query. Every request needs the bearer secret when
// the document sets one. /traffic and /connections count the bytes in `meter`.
class ControllerApi {
public:
    ControllerApi(const EngineDocument& doc, const TrafficMeter& meter);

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
    nlohmann::json describe(const Outbound& o) const;
    double secondsUp() const;

    const EngineDocument& doc_;
    const TrafficMeter& meter_;
    HttpServer* server_ = nullptr;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace standin
