/*
 * Turns list rows into JSON and back, and takes a row's display name from its link. Whether a row
 * is an information line or a DNS entry is asked of ConfigParser on each call, so neither answer
 * is stored.
 */
#include "features/configs/config_entry.h"

#include "features/configs/json_fields.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/uri_reading.h"

namespace harlix {

QString ConfigEntry::remarkFromUri(const QString& link) {
    const qsizetype hash = link.indexOf(u'#');
    if (hash < 0 || hash == link.size() - 1) return QStringLiteral("config");
    const QStringView rest = QStringView(link).mid(hash + 1);
    if (std::optional<QString> decoded = percentDecodeStrict(rest)) return *decoded;
    return rest.toString();
}

bool PingedConfig::isInfo() const { return ConfigParser::isInfoUri(entry.uri); }

bool PingedConfig::isDnsOnly() const { return ConfigParser::isDnsUri(entry.uri); }

Json PingedConfig::toJson() const {
    Json row = Json::object();
    row["remark"] = toStd(entry.remark);
    row["uri"] = toStd(entry.uri);
    row["ping"] = ping ? Json(*ping) : Json(nullptr);
    return row;
}

std::optional<PingedConfig> PingedConfig::fromJson(const Json& object) {
    const auto remark = jsonfield::text(object, "remark");
    const auto uri = jsonfield::text(object, "uri");
    const auto ping = jsonfield::whole(object, "ping");
    // ok tells a wrong type from an absent value, which becomes an empty string here.
    if (!remark.ok || !uri.ok || !ping.ok) return std::nullopt;
    return PingedConfig{ConfigEntry{remark.value.value_or(QString()), uri.value.value_or(QString())},
                        ping.value, false};
}

}  // namespace harlix
