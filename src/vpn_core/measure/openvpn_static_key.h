#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace harlix {

// An OpenVPN 2048-bit static key (the tls-auth and tls-crypt key files): 256 bytes in four
// 64-byte slices, cipher key 0, HMAC key 0, cipher key 1, HMAC key 1.
class OpenVpnStaticKey {
public:
    static constexpr int size = 256;

    // The key block's text: marker and comment lines are skipped, the hex lines must give exactly
    // 512 digits. None otherwise.
    static std::optional<OpenVpnStaticKey> parse(const QString& text);

    const QByteArray& bytes() const { return bytes_; }
    // The first 32 bytes of cipher key i (0 or 1).
    QByteArray cipherKey(int i) const;
    // The first n bytes (at most 64) of HMAC key i (0 or 1).
    QByteArray hmacKey(int i, int n) const;

    static bool _isHex(QStringView line);

private:
    explicit OpenVpnStaticKey(QByteArray bytes) : bytes_(std::move(bytes)) {}

    QByteArray bytes_;
};

}  // namespace harlix
