#pragma once

#include "features/links/launch_request.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace harlix {

// A second launch's message to the running instance: a 4-byte big-endian length, then that many
// bytes of a JSON object {"link": text or null, "quickConnect": boolean, "method": text}. The
// instance answers one byte, kHandoverTaken, once it has taken the message.
inline constexpr std::uint32_t kMaxHandoverBytes = 1024 * 1024;
inline constexpr char kHandoverTaken = 'k';

// The instance channel's methods: a second launch calls "activated" with its arguments (they are
// handed over first); `Harlix --quit` calls "quit". The instance ignores any other method.
inline constexpr const char* kActivatedMethod = "activated";
inline constexpr const char* kQuitMethod = "quit";

struct InstanceMessage {
    LaunchRequest request;  // `quit` set exactly when the method is "quit"
    QString method;         // empty when the message names none

    bool operator==(const InstanceMessage&) const = default;
};

// The request's message: the method "quit" for a quit request, else "activated".
QByteArray encodeHandover(const LaunchRequest& request);

// The message in a body (without the length), or none with the reason: not a JSON object, or a
// field of the wrong type.
std::optional<InstanceMessage> decodeHandover(const QByteArray& body, QString& why);

}  // namespace harlix
