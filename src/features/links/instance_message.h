#pragma once

#include "features/links/launch_request.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace harlix {

// A second launch's message to the running instance: a 4-byte big-endian length, then that many
// bytes of a JSON object {"link": text or null, "quickConnect": boolean}. The instance answers one
// byte, kHandoverTaken, once it has taken the message.
inline constexpr std::uint32_t kMaxHandoverBytes = 1024 * 1024;
inline constexpr char kHandoverTaken = 'k';

QByteArray encodeHandover(const LaunchRequest& request);

// The request in a message body (without the length), or none with the reason: not a JSON
// object, or a field of the wrong type.
std::optional<LaunchRequest> decodeHandover(const QByteArray& body, QString& why);

}  // namespace harlix
