#include "core/endpoint/endpoint.h"

#include <QUrl>

#include <cmath>

namespace harlix {

namespace {

QString originFrom(QString text) {
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text;
}

// A string or absent; absent and JSON null read as none.
bool readText(const Json& object, const char* member, std::optional<QString>& out, QString& error) {
    auto it = object.find(member);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_string()) {
        error = QStringLiteral("endpoint member \"%1\" is not a string").arg(QLatin1String(member));
        return false;
    }
    out = toQ(it->get<std::string>()).trimmed();
    return true;
}

}  // namespace

QString endpointTypeName(EndpointType type) {
    switch (type) {
        case EndpointType::cfWorker:
            return QStringLiteral("cf-worker");
        case EndpointType::cfFront:
            return QStringLiteral("cf-front");
        case EndpointType::direct:
            break;
    }
    return QStringLiteral("direct");
}

Endpoint::Endpoint(QString origin, int priority, EndpointType type, std::optional<QString> ip,
                   std::optional<QString> sni, std::optional<QString> hostHeader)
    : origin_(originFrom(std::move(origin))),
      priority_(priority),
      type_(type),
      sni_(std::move(sni)),
      hostHeader_(std::move(hostHeader)),
      ip_(std::move(ip)) {}

std::variant<Endpoint, EndpointDocError> Endpoint::fromJson(const Json& object) {
    if (!object.is_object()) return EndpointDocError{QStringLiteral("endpoint is not a JSON object")};
    QString error;
    std::optional<QString> origin, type, sni, hostHeader, ip;
    if (!readText(object, "origin", origin, error) || !readText(object, "type", type, error) ||
        !readText(object, "sni", sni, error) || !readText(object, "hostHeader", hostHeader, error) ||
        !readText(object, "ip", ip, error))
        return EndpointDocError{error};

    int priority = 0;
    if (auto it = object.find("priority"); it != object.end() && !it->is_null()) {
        if (!it->is_number())
            return EndpointDocError{QStringLiteral("endpoint member \"priority\" is not a number")};
        const double value = std::trunc(it->get<double>());
        if (!std::isfinite(value) || value > 2147483647.0 || value < -2147483648.0)
            return EndpointDocError{QStringLiteral("endpoint priority is out of range")};
        priority = int(value);
    }
    // The type is compared as written: only the exact names give the other kinds.
    EndpointType kind = EndpointType::direct;
    if (auto raw = object.find("type"); raw != object.end() && raw->is_string()) {
        const std::string& name = raw->get_ref<const std::string&>();
        if (name == "cf-worker") kind = EndpointType::cfWorker;
        if (name == "cf-front") kind = EndpointType::cfFront;
    }
    return Endpoint(origin.value_or(QString()), priority, kind, std::move(ip), std::move(sni),
                    std::move(hostHeader));
}

Json Endpoint::toJson() const {
    Json j = Json::object();
    j["origin"] = toStd(origin_);
    j["priority"] = priority_;
    j["type"] = toStd(endpointTypeName(type_));
    if (sni_) j["sni"] = toStd(*sni_);
    if (hostHeader_) j["hostHeader"] = toStd(*hostHeader_);
    if (ip_) j["ip"] = toStd(*ip_);
    return j;
}

bool Endpoint::isValid() const {
    return origin_.startsWith(QLatin1String("https://")) || origin_.startsWith(QLatin1String("http://"));
}

QString Endpoint::host() const {
    const QUrl url(origin_, QUrl::StrictMode);
    return url.isValid() ? url.host() : QString();
}

std::optional<QString> Endpoint::pinnedIp() const {
    if (ip_ && !ip_->isEmpty()) return ip_;
    return std::nullopt;
}

QString Endpoint::toString() const {
    return QStringLiteral("Endpoint(%1 %2 p%3)").arg(endpointTypeName(type_), origin_).arg(priority_);
}

size_t qHash(const Endpoint& endpoint, size_t seed) { return qHash(endpoint.origin(), seed); }

}  // namespace harlix
