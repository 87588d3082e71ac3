#pragma once

// Strict decoding of the base64 and UTF-8 inside links and bodies. The readers differ in what
// they accept, and each difference is an argument here, so that it shows where it is used.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace harlix::textcodec {

enum class Alphabet {
    standard,  // "+" and "/"
    urlSafe,   // "-" and "_"
    either,    // both pairs, mixed as they come
};

enum class Padding {
    required,   // the last group is completed with "=" or "=="
    optional,   // as required, but some or all of those "=" may be left out
    forbidden,  // no "=" at all
    dropped,    // "=" is passed over wherever it stands
};

// What an initial byte-order mark does to UTF-8 text.
enum class Bom {
    keep,    // stays, as U+FEFF at the start of the text
    strip,   // taken off
    refuse,  // no text
};

// The bytes, or none on a character outside the alphabet (blanks included), a "=" the padding
// rule does not allow, or a last group of a single character. The unused low bits of a short
// last group are not checked.
std::optional<QByteArray> decodeBase64(QStringView text, Alphabet alphabet, Padding padding);
std::optional<QByteArray> decodeBase64(QByteArrayView text, Alphabet alphabet, Padding padding);

// The text, or none when the bytes are not well-formed UTF-8 (overlong forms, surrogates,
// values past U+10FFFF and a sequence cut off at the end are all refused).
std::optional<QString> decodeUtf8(QByteArrayView bytes, Bom bom);

}  // namespace harlix::textcodec
