#pragma once

#include <QCoro/QCoroTask>

#include "core/http/http_request.h"
#include "core/http/http_response.h"

namespace harlix {

class HttpClient;

// How the clients of the backend open connections: to the pinned address of the URL's host when
// EndpointPins has one, else to the host itself; TLS still names and checks the URL's host and
// offers "http/1.1" alone. The pin is read when a request is sent, so a changed pin applies to
// the next connection and never to one already open.
class PinnedHttpClientAdapter {
public:
    // The request as it goes out: pinned when its host is, HTTP/1.1 only.
    HttpRequest apply(HttpRequest request) const;
    QCoro::Task<HttpResponse> send(HttpClient& http, HttpRequest request) const;
};

PinnedHttpClientAdapter buildPinnedHttpClientAdapter();

}  // namespace harlix
