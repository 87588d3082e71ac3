#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <optional>

// The app's JSON type keeps member order: several documents depend on it, and QJsonObject
// would sort the keys.
namespace harlix {

using Json = nlohmann::ordered_json;

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString toQ(const std::string& s) { return QString::fromStdString(s); }

// Parses text; none when it is not JSON. Never throws.
std::optional<Json> parseJson(const QString& text);
std::optional<Json> parseJson(const QByteArray& bytes);

// Compact text; invalid UTF-8 inside strings is replaced rather than thrown on.
QString dumpJson(const Json& value, int indent = -1);

// A string member as QString, or none when it is missing or not a string.
std::optional<QString> stringAt(const Json& object, const char* key);

}  // namespace harlix
