#include "core/endpoint/endpoint_pins.h"

namespace harlix {

namespace {
QMap<QString, QString>& table() {
    static QMap<QString, QString> pins;
    return pins;
}
}  // namespace

std::optional<QString> EndpointPins::ipFor(const QString& host) {
    auto it = table().constFind(host);
    if (it == table().cend()) return std::nullopt;
    return *it;
}

void EndpointPins::setOne(const QString& host, const QString& address) { table().insert(host, address); }

void EndpointPins::removeOne(const QString& host) { table().remove(host); }

void EndpointPins::replaceAll(const QMap<QString, QString>& pins) { table() = pins; }

QMap<QString, QString> EndpointPins::all() { return table(); }

}  // namespace harlix
