#include "core/endpoint/endpoint_doc.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace harlix {

namespace {

// The first of the two members that is present and not null; a number truncated toward zero.
std::variant<qint64, EndpointDocError> numberOf(const Json& object, const char* first, const char* second,
                                                qint64 absent) {
    for (const char* member : {first, second}) {
        auto it = object.find(member);
        if (it == object.end() || it->is_null()) continue;
        if (!it->is_number())
            return EndpointDocError{
                QStringLiteral("document member \"%1\" is not a number").arg(QLatin1String(member))};
        if (it->is_number_integer()) return it->get<qint64>();
        const double value = std::trunc(it->get<double>());
        if (!std::isfinite(value) || std::fabs(value) > 9.0e18)
            return EndpointDocError{
                QStringLiteral("document member \"%1\" is out of range").arg(QLatin1String(member))};
        return qint64(value);
    }
    return absent;
}

}  // namespace

EndpointDoc::EndpointDoc(int version, qint64 issued, QList<Endpoint> endpoints)
    : version_(version), issued_(issued), endpoints_(std::move(endpoints)) {}

std::variant<EndpointDoc, EndpointDocError> EndpointDoc::fromPayloadBytes(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) return EndpointDocError{QStringLiteral("payload is not UTF-8")};
    const std::optional<Json> json = parseJson(text);
    if (!json || !json->is_object()) return EndpointDocError{QStringLiteral("payload is not a JSON object")};
    return fromJson(*json);
}

std::variant<EndpointDoc, EndpointDocError> EndpointDoc::fromJson(const Json& object) {
    if (!object.is_object()) return EndpointDocError{QStringLiteral("document is not a JSON object")};
    const auto version = numberOf(object, "v", "version", 1);
    if (auto* e = std::get_if<EndpointDocError>(&version)) return *e;
    const auto issued = numberOf(object, "issued", "issuedAt", 0);
    if (auto* e = std::get_if<EndpointDocError>(&issued)) return *e;

    QList<Endpoint> endpoints;
    if (auto it = object.find("endpoints"); it != object.end() && !it->is_null()) {
        if (!it->is_array())
            return EndpointDocError{QStringLiteral("document member \"endpoints\" is not a list")};
        for (const Json& item : *it) {
            if (!item.is_object()) continue;
            auto read = Endpoint::fromJson(item);
            if (auto* e = std::get_if<EndpointDocError>(&read)) return *e;
            Endpoint& endpoint = std::get<Endpoint>(read);
            if (endpoint.isValid()) endpoints.append(std::move(endpoint));
        }
    }
    const qint64 v = std::get<qint64>(version);
    if (v > 2147483647 || v < -2147483648LL)
        return EndpointDocError{QStringLiteral("document version is out of range")};
    return EndpointDoc(int(v), std::get<qint64>(issued), std::move(endpoints));
}

Json EndpointDoc::toJson() const {
    Json list = Json::array();
    for (const Endpoint& e : endpoints_) list.push_back(e.toJson());
    Json j = Json::object();
    j["v"] = version_;
    j["issued"] = issued_;
    j["endpoints"] = std::move(list);
    return j;
}

QList<Endpoint> EndpointDoc::ranked() const {
    QList<Endpoint> sorted;
    for (const Endpoint& e : endpoints_)
        if (e.isValid()) sorted.append(e);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Endpoint& a, const Endpoint& b) { return a.priority() > b.priority(); });
    return sorted;
}

}  // namespace harlix
