#pragma once

#include <QString>

#include <optional>

#include "data/models/json.h"

namespace harlix {

// The server host of a configuration text as a row shows it: the middle hidden (1.***.***.4,
// 2001:****:1, a***f.xy), a DNS entry's host as it is. Empty when no host can be read; never
// throws.
QString maskedHost(const QString& text);

// The first server address inside a decoded JSON configuration: "server", an Xray outbound's
// first vnext or servers address, or the first of "outbounds" that has one. None for a list.
std::optional<QString> _jsonServer(const Json& value);

}  // namespace harlix
