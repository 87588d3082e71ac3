/*
 * Looks up an answer's headers by name without regard to case, so "content-type" finds
 * "Content-Type".
 */
#include "core/http/http_response.h"

namespace harlix {

namespace {
bool sameName(QByteArrayView a, QByteArrayView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
}  // namespace

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const {
    for (const HttpHeader& h : headers)
        if (sameName(h.name, name)) return h.value;
    return std::nullopt;
}

// Values keep the order they have in headers; an absent name gives an empty list.
QList<QByteArray> HttpResponse::headerValues(QByteArrayView name) const {
    QList<QByteArray> values;
    for (const HttpHeader& h : headers)
        if (sameName(h.name, name)) values.append(h.value);
    return values;
}

}  // namespace harlix
