#pragma once

// Small helpers for writing engine objects quickly. A group document holds thousands of objects,
// so two costs matter: an ordered object that grows copies its members (the key is const, so
// the vector cannot move them), and QString::toStdString allocates twice.
#include "data/models/json.h"

#include <QString>

#include <string>

namespace harlix::sbjson {

// An empty object with room for its members.
inline Json object(std::size_t capacity = 12) {
    Json o = Json::object();
    o.get_ref<Json::object_t&>().reserve(capacity);
    return o;
}

// UTF-8 of a text; ASCII (nearly every value of a document) is copied without a detour.
inline std::string text(const QString& s) {
    const qsizetype n = s.size();
    const QChar* d = s.constData();
    std::string out;
    out.resize(static_cast<std::size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i].unicode();
        if (c >= 0x80) return s.toStdString();
        out[static_cast<std::size_t>(i)] = static_cast<char>(c);
    }
    return out;
}

}  // namespace harlix::sbjson
