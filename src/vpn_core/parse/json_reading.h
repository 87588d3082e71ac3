#pragma once

// Lenient readings of members of imported JSON documents, shared by the JSON and container
// readers. A missing member and a null one both read as nothing.

#include "data/models/json.h"
#include "vpn_core/model/proxy_profile.h"

#include <QStringList>

#include <optional>

namespace harlix::jsonread {

// The member, or nothing when the value is no object or the member is missing or null.
const Json* member(const Json* object, const char* key);

// A member that must be an object when present; throws ConfigFormatException otherwise.
const Json* objectAt(const Json* object, const char* key);

// A string as it is, a number or boolean in its JSON text form; nothing for missing or null.
OptText textOf(const Json* value);
OptText textAt(const Json* object, const char* key);
// The text reading as a whole number; nothing when it is not one.
std::optional<qint64> intAt(const Json* object, const char* key);
// An array gives the text of each element, a missing member an empty list, anything else
// its one text.
QStringList textListAt(const Json* object, const char* key);
// The first element of a non-empty array member when it is an object.
const Json* firstObjectAt(const Json* object, const char* key);
// Exactly the JSON value true.
bool trueAt(const Json* object, const char* key);

}  // namespace harlix::jsonread
