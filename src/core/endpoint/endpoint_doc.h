#pragma once

#include <QByteArray>
#include <QList>

#include <variant>

#include "core/endpoint/endpoint.h"

namespace harlix {

// The payload of the signed endpoint document: the backend origins the maker publishes.
class EndpointDoc {
public:
    EndpointDoc() = default;
    EndpointDoc(int version, qint64 issued, QList<Endpoint> endpoints);

    // UTF-8 text of a JSON object, then fromJson.
    static std::variant<EndpointDoc, EndpointDocError> fromPayloadBytes(const QByteArray& bytes);
    static std::variant<EndpointDoc, EndpointDocError> fromJson(const Json& object);
    Json toJson() const;

    int version() const { return version_; }
    qint64 issued() const { return issued_; }  // orders documents: a larger one is newer
    const QList<Endpoint>& endpoints() const { return endpoints_; }  // valid ones, document order
    // By priority, highest first; equal priorities keep document order.
    QList<Endpoint> ranked() const;

private:
    int version_ = 1;
    qint64 issued_ = 0;
    QList<Endpoint> endpoints_;
};

}  // namespace harlix
