/*
 * Joins user and password with a colon and writes the bytes as padded Base64 after "Basic ".
 */
#include "basic_auth.h"

namespace standin {

std::string basicCredentials(const std::string& user, const std::string& password) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string plain = user + ":" + password;
    std::string out = "Basic ";
    for (size_t i = 0; i < plain.size(); i += 3) {
        // The casts to unsigned char keep bytes above 127 from spreading sign bits over value.
        unsigned value = static_cast<unsigned char>(plain[i]) << 16;
        if (i + 1 < plain.size()) value |= static_cast<unsigned char>(plain[i + 1]) << 8;
        if (i + 2 < plain.size()) value |= static_cast<unsigned char>(plain[i + 2]);
        out += digits[(value >> 18) & 63];
        out += digits[(value >> 12) & 63];
        // A missing byte becomes '=': user "a" with an empty password encodes "a:" as "YTo=".
        out += i + 1 < plain.size() ? digits[(value >> 6) & 63] : '=';
        out += i + 2 < plain.size() ? digits[value & 63] : '=';
    }
    return out;
}

}  // namespace standin
