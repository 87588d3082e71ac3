#pragma once

// Typed readings of the connect-list cache's keys. `ok` is false when the key holds a value of
// another JSON type (the document does not read); `value` is none for a missing key or null.

#include "data/models/json.h"

#include <QString>

#include <optional>

namespace harlix::jsonfield {

template <typename T>
struct Field {
    bool ok = true;
    std::optional<T> value;
};

Field<QString> text(const Json& object, const char* key);
// A number truncated towards zero and held within the range of int.
Field<int> whole(const Json& object, const char* key);
Field<double> real(const Json& object, const char* key);

}  // namespace harlix::jsonfield
