#include "core/endpoint/pinned_http_client.h"

#include "core/endpoint/endpoint_pins.h"
#include "core/http/http_client.h"

namespace harlix {

HttpRequest PinnedHttpClientAdapter::apply(HttpRequest request) const {
    request.http1Only = true;
    if (auto address = EndpointPins::ipFor(request.url.host()))
        request.pin = HttpPin{*address, 0};
    else
        request.pin.reset();
    return request;
}

QCoro::Task<HttpResponse> PinnedHttpClientAdapter::send(HttpClient& http, HttpRequest request) const {
    HttpRequest pinned = apply(std::move(request));
    co_return co_await http.send(std::move(pinned));
}

PinnedHttpClientAdapter buildPinnedHttpClientAdapter() { return PinnedHttpClientAdapter{}; }

}  // namespace harlix
