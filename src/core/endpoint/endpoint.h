#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>
#include <variant>

#include "data/models/json.h"

namespace harlix {

// Why a part of the endpoint document could not be read; readable English for the debug console.
struct EndpointDocError {
    QString text;
};

// The kind of an endpoint; carried through reading, the cache and the text form, never acted on.
enum class EndpointType { direct, cfWorker, cfFront };

QString endpointTypeName(EndpointType type);  // "direct", "cf-worker", "cf-front"

// One backend origin of the endpoint document or of the built-in seeds.
class Endpoint {
public:
    Endpoint() = default;
    Endpoint(QString origin, int priority, EndpointType type = EndpointType::direct,
             std::optional<QString> ip = std::nullopt, std::optional<QString> sni = std::nullopt,
             std::optional<QString> hostHeader = std::nullopt);

    // One entry of "endpoints"; a member of the wrong JSON type makes it unreadable.
    static std::variant<Endpoint, EndpointDocError> fromJson(const Json& object);
    Json toJson() const;

    const QString& origin() const { return origin_; }
    int priority() const { return priority_; }
    EndpointType type() const { return type_; }
    // Kept and cached; no connection uses them (TLS always names the origin's host).
    const std::optional<QString>& sni() const { return sni_; }
    const std::optional<QString>& hostHeader() const { return hostHeader_; }
    const std::optional<QString>& ip() const { return ip_; }

    bool isValid() const;                     // an https or http origin
    QString host() const;                     // the origin's host; empty when it is no URI
    std::optional<QString> pinnedIp() const;  // ip when it is not empty
    QString toString() const;                 // "Endpoint(cf-front https://x p100)"

    // Endpoints are the same when their origins are.
    bool operator==(const Endpoint& other) const { return origin_ == other.origin_; }

private:
    QString origin_;
    int priority_ = 0;
    EndpointType type_ = EndpointType::direct;
    std::optional<QString> sni_;
    std::optional<QString> hostHeader_;
    std::optional<QString> ip_;
};

size_t qHash(const Endpoint& endpoint, size_t seed = 0);

}  // namespace harlix

template <>
struct std::hash<harlix::Endpoint> {
    size_t operator()(const harlix::Endpoint& e) const noexcept { return qHash(e.origin()); }
};
