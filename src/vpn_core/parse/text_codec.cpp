#include "vpn_core/parse/text_codec.h"

#include <QStringDecoder>

#include <array>

#include <type_traits>

namespace harlix::textcodec {

namespace {

// Letters and digits, the same in both alphabets; the last two digits depend on the alphabet.
constexpr std::array<qint8, 128> kDigits = [] {
    std::array<qint8, 128> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 26; ++i) {
        t['A' + i] = static_cast<qint8>(i);
        t['a' + i] = static_cast<qint8>(26 + i);
    }
    for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<qint8>(52 + i);
    return t;
}();

int lastDigitValue(char32_t c, Alphabet alphabet) {
    const bool standard = alphabet != Alphabet::urlSafe;
    const bool urlSafe = alphabet != Alphabet::standard;
    if ((c == '+' && standard) || (c == '-' && urlSafe)) return 62;
    if ((c == '/' && standard) || (c == '_' && urlSafe)) return 63;
    return -1;
}

template <typename Unit>
std::optional<QByteArray> decode(const Unit* text, qsizetype size, Alphabet alphabet, Padding padding) {
    // Written through a pointer into a buffer of the largest size: appending byte by byte cost
    // more than the decoding itself.
    QByteArray out(size / 4 * 3 + 3, Qt::Uninitialized);
    char* at = out.data();
    quint32 acc = 0;
    int bits = 0;
    qsizetype digits = 0;
    qsizetype pads = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char32_t c = static_cast<std::make_unsigned_t<Unit>>(text[i]);
        if (c == '=') {
            if (padding == Padding::dropped) continue;
            if (padding == Padding::forbidden) return std::nullopt;
            ++pads;
            continue;
        }
        if (pads > 0) return std::nullopt;  // a digit after "="
        int v = c < kDigits.size() ? kDigits[c] : -1;
        if (v < 0) v = lastDigitValue(c, alphabet);
        if (v < 0) return std::nullopt;
        acc = ((acc << 6) | quint32(v)) & 0xFFFFFF;
        bits += 6;
        ++digits;
        if (bits >= 8) {
            bits -= 8;
            *at++ = static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    const qsizetype rest = digits % 4;
    if (rest == 1) return std::nullopt;  // six bits make no byte
    const qsizetype missing = rest == 0 ? 0 : 4 - rest;
    if (pads > missing) return std::nullopt;
    if (padding == Padding::required && pads != missing) return std::nullopt;
    out.truncate(at - out.constData());
    return out;
}

}  // namespace

std::optional<QByteArray> decodeBase64(QStringView text, Alphabet alphabet, Padding padding) {
    return decode(text.utf16(), text.size(), alphabet, padding);
}

std::optional<QByteArray> decodeBase64(QByteArrayView text, Alphabet alphabet, Padding padding) {
    return decode(text.data(), text.size(), alphabet, padding);
}

std::optional<QString> decodeUtf8(QByteArrayView bytes, Bom bom) {
    if (bom == Bom::refuse && bytes.startsWith("\xEF\xBB\xBF")) return std::nullopt;
    // Stateless: a sequence cut off at the end is an error, not input held back for later.
    QStringConverter::Flags flags = QStringConverter::Flag::Stateless;
    if (bom == Bom::keep) flags |= QStringConverter::Flag::ConvertInitialBom;
    QStringDecoder decoder(QStringConverter::Utf8, flags);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace harlix::textcodec
