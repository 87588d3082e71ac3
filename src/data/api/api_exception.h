#pragma once

#include <QString>

#include <atomic>
#include <optional>
#include <utility>
#include <variant>

#include "core/http/http_response.h"

namespace harlix {

// Process-wide: whether the backend's generic error is worded in Persian. The root view sets it
// on every build from the locale; false until then.
inline std::atomic<bool> apiErrorsInPersian{false};

// "خطای سرور" while apiErrorsInPersian is set, else "Server error".
QString apiFallbackText();

// A failed backend call: the server's "message" or the fallback text, and the HTTP status (none
// when no reply arrived). A failure without a reply also keeps the HTTP client's own report, so a
// caller can tell a cancel from a dead line.
struct ApiException {
    QString message;
    std::optional<int> status;
    std::optional<HttpError> transport;

    bool cancelled() const { return transport && transport->kind == HttpError::Kind::Cancelled; }
    // "ApiException(" + status + "): " + message, status "null" without a reply.
    QString toString() const;
};

// The outcome of a backend call: its value or the ApiException it failed with.
template <typename T>
class ApiResult {
public:
    ApiResult() : v_(std::in_place_index<1>) {}  // a failure without text, for holders that need a default
    ApiResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    ApiResult(ApiException error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const ApiException& error() const { return std::get<1>(v_); }

private:
    std::variant<T, ApiException> v_;
};

}  // namespace harlix
