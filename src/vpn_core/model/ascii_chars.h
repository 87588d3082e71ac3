#pragma once

#include <QChar>

// Character classes of the ASCII grammars the readers follow; QChar's own tests take any script.
namespace harlix::ascii {

constexpr bool isDigit(char16_t u) { return u >= '0' && u <= '9'; }
constexpr bool isLetter(char16_t u) { return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'); }
constexpr bool isAlnum(char16_t u) { return isDigit(u) || isLetter(u); }
// The value of a hexadecimal digit, -1 for anything else.
constexpr int hexValue(char16_t u) {
    if (isDigit(u)) return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

inline bool isDigit(QChar c) { return isDigit(c.unicode()); }
inline bool isLetter(QChar c) { return isLetter(c.unicode()); }
inline bool isAlnum(QChar c) { return isAlnum(c.unicode()); }
inline int hexValue(QChar c) { return hexValue(c.unicode()); }

}  // namespace harlix::ascii
