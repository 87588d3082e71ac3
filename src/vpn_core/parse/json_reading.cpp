/*
 * Looks up and converts members of JSON documents: every lookup by key goes through member(), so
 * missing and null look alike to the helpers built on it, and the pointers handed out point into
 * the caller's document and stay valid only while it lives unchanged.
 */
#include "vpn_core/parse/json_reading.h"

#include "vpn_core/parse/config_parser.h"

namespace harlix::jsonread {

const Json* member(const Json* object, const char* key) {
    if (!object || !object->is_object()) return nullptr;
    const auto it = object->find(key);
    if (it == object->end() || it->is_null()) return nullptr;
    return &*it;
}

const Json* objectAt(const Json* object, const char* key) {
    const Json* v = member(object, key);
    if (v && !v->is_object()) throw ConfigFormatException(std::string("not an object: ") + key);
    return v;
}

OptText textOf(const Json* value) {
    if (!value) return std::nullopt;
    return asStringOrNull(*value);
}

OptText textAt(const Json* object, const char* key) { return textOf(member(object, key)); }

std::optional<qint64> intAt(const Json* object, const char* key) {
    const OptText t = textAt(object, key);
    if (!t) return std::nullopt;
    bool ok = false;
    // Going through the text form lets 443 and "443" both read as 443, while text such as "1.5"
    // fails the conversion and gives nothing.
    const qint64 v = t->toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

QStringList textListAt(const Json* object, const char* key) {
    QStringList out;
    const Json* v = member(object, key);
    if (!v) return out;
    if (!v->is_array()) {
        out.append(textOf(v).value_or(QString()));
        return out;
    }
    // An element without a text reading becomes an empty string, so the list keeps the array's
    // length and positions.
    for (const Json& e : *v) out.append(textOf(&e).value_or(QString()));
    return out;
}

const Json* firstObjectAt(const Json* object, const char* key) {
    const Json* v = member(object, key);
    if (!v || !v->is_array() || v->empty() || !v->front().is_object()) return nullptr;
    return &v->front();
}

bool trueAt(const Json* object, const char* key) {
    const Json* v = member(object, key);
    return v && v->is_boolean() && v->get<bool>();
}

}  // namespace harlix::jsonread
