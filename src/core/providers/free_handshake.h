#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace harlix {

class BuiltinValues;

// The primitives and built-in keys of the free-session handshake. It has no operations yet:
// nothing in the app performs the handshake, it only keeps what one would need.
class FreeHandshake {
public:
    // The OpenSSL names of its primitives.
    static constexpr const char* kKeyAgreement = "X25519";
    static constexpr const char* kSignature = "ED25519";
    static constexpr const char* kCipher = "AES-256-GCM";
    static constexpr const char* kKeyDerivation = "HKDF";  // over HMAC-SHA-256
    static constexpr const char* kDerivationDigest = "SHA256";

    // From the built-in "handshakeKey" and "heartbeatKey" (standard base64 of 32 bytes each).
    explicit FreeHandshake(const BuiltinValues& builtin);
    FreeHandshake(QString firstKey, QString secondKey);

    // The keys as built in; none when a text is missing or is not base64 of 32 bytes.
    const std::optional<QByteArray>& firstKey() const { return first_; }
    const std::optional<QByteArray>& secondKey() const { return second_; }

    // 32 bytes written as 44 characters of standard base64, else none.
    static std::optional<QByteArray> _key(const QString& base64);

private:
    std::optional<QByteArray> first_;
    std::optional<QByteArray> second_;
};

}  // namespace harlix
