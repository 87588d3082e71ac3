/*
 * Reads the text of a static key into 256 bytes and cuts the cipher and HMAC keys out of them by
 * offset.
 */
#include "vpn_core/measure/openvpn_static_key.h"

#include <QStringList>

namespace harlix {

bool OpenVpnStaticKey::_isHex(QStringView line) {
    if (line.isEmpty()) return false;
    for (QChar c : line) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex) return false;
    }
    return true;
}

std::optional<OpenVpnStaticKey> OpenVpnStaticKey::parse(const QString& text) {
    QString digits;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('-')) || line.startsWith(QLatin1Char('#')))
            continue;
        // Lines that are not pure hex are dropped too, so only the digit count below decides
        // whether the key is complete.
        if (_isHex(line)) digits += line;
    }
    if (digits.size() != 2 * size) return std::nullopt;
    return OpenVpnStaticKey(QByteArray::fromHex(digits.toLatin1()));
}

QByteArray OpenVpnStaticKey::cipherKey(int i) const { return bytes_.mid(i * 128, 32); }

// Key 1 starts at 1 * 128 + 64 = 192; the cap at 64 keeps a longer request for key 0 out of cipher
// key 1.
QByteArray OpenVpnStaticKey::hmacKey(int i, int n) const { return bytes_.mid(i * 128 + 64, qMin(n, 64)); }

}  // namespace harlix
