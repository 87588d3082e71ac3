#include "core/providers/free_handshake.h"

#include "core/builtin_values.h"

namespace harlix {

FreeHandshake::FreeHandshake(const BuiltinValues& builtin)
    : FreeHandshake(builtin.text("handshakeKey").value_or(QString()),
                    builtin.text("heartbeatKey").value_or(QString())) {}

FreeHandshake::FreeHandshake(QString firstKey, QString secondKey)
    : first_(_key(firstKey)), second_(_key(secondKey)) {}

std::optional<QByteArray> FreeHandshake::_key(const QString& base64) {
    if (base64.size() != 44) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32) return std::nullopt;
    return decoded.decoded;
}

}  // namespace harlix
