/*
 * Converts between bytes and padded base64 text, four characters for each three bytes. Decoding
 * gathers characters into groups of four and gives up at the first byte that does not fit,
 * reporting its offset in the text as given, line breaks counted. Encoding writes no line breaks
 * and cannot fail.
 */
#include "service/base64.h"

#include <array>

namespace harlix::service {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet: the 6-bit number of a character, or -1 for one outside it. '=' also
// gives -1, so the decoder handles it before calling this.
int value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text, std::string& error) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::array<int, 4> quad{};
    size_t n = 0;
    size_t pad = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') continue;
        if (c == '=') {
            // Padding can stand only in the third or fourth place, as one byte already needs two
            // characters.
            if (n < 2) {
                error = "illegal base64 data at input byte " + std::to_string(i);
                return std::nullopt;
            }
            ++pad;
            // The zero only fills the group; pad decides below how many bytes are real.
            quad[n++] = 0;
        } else {
            int v = value(c);
            // Once padding has begun only more padding may complete the group, so "TQ=A" fails at
            // byte 3.
            if (v < 0 || pad > 0) {
                error = "illegal base64 data at input byte " + std::to_string(i);
                return std::nullopt;
            }
            quad[n++] = v;
        }
        if (n == 4) {
            // "TWFu" gives 19, 22, 5, 46, which join into the 24 bits of "Man". "TWE=" yields two
            // bytes and "TQ==" only one, "M".
            unsigned triple = (unsigned(quad[0]) << 18) | (unsigned(quad[1]) << 12) |
                              (unsigned(quad[2]) << 6) | unsigned(quad[3]);
            out += static_cast<char>((triple >> 16) & 0xFF);
            if (pad < 2) out += static_cast<char>((triple >> 8) & 0xFF);
            if (pad < 1) out += static_cast<char>(triple & 0xFF);
            if (pad > 0) {
                // Nothing may follow the padding.
                for (size_t j = i + 1; j < text.size(); ++j) {
                    if (text[j] != '\r' && text[j] != '\n') {
                        error = "illegal base64 data at input byte " + std::to_string(j);
                        return std::nullopt;
                    }
                }
                return out;
            }
            n = 0;
        }
    }
    // The text ended inside a group, as "TQ=" does, so the error points just past the last byte.
    if (n != 0) {
        error = "illegal base64 data at input byte " + std::to_string(text.size());
        return std::nullopt;
    }
    return out;
}

std::string encodeBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 because size() - 2 would wrap around for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned t = (unsigned(static_cast<unsigned char>(bytes[i])) << 16) |
                     (unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                     unsigned(static_cast<unsigned char>(bytes[i + 2]));
        out += kAlphabet[(t >> 18) & 63];
        out += kAlphabet[(t >> 12) & 63];
        out += kAlphabet[(t >> 6) & 63];
        out += kAlphabet[t & 63];
    }
    // One or two bytes remain. The missing ones count as zero bits and their characters become
    // '=': "M" gives "TQ==", "Ma" gives "TWE=".
    if (i < bytes.size()) {
        unsigned t = unsigned(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) t |= unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kAlphabet[(t >> 18) & 63];
        out += kAlphabet[(t >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(t >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace harlix::service
