/*
 * Wraps nlohmann's parser, writer and lookup so that bad input comes back as none or as replaced
 * characters.
 */
#include "data/models/json.h"

namespace harlix {

std::optional<Json> parseJson(const QByteArray& bytes) {
    // The last argument turns exceptions off; a syntax error then yields a discarded value, which
    // must be checked before use.
    Json value = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<Json> parseJson(const QString& text) { return parseJson(text.toUtf8()); }

QString dumpJson(const Json& value, int indent) {
    return QString::fromStdString(value.dump(indent, ' ', false, Json::error_handler_t::replace));
}

std::optional<QString> stringAt(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace harlix
