/*
 * Folds a name for case-insensitive matching: ASCII capitals and two non-ASCII letters become
 * lowercase ASCII, and other bytes are copied unchanged.
 */
#include "engine_check/go_fold.h"

namespace harlix::engine_check {

std::string goFoldName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if (name.compare(i, 2, "\xC5\xBF") == 0) {  // U+017F
            out += 's';
            // The loop's own ++i skips the sequence's last byte, so this advances by 2 in total.
            i += 1;
        } else if (name.compare(i, 3, "\xE2\x84\xAA") == 0) {  // U+212A
            out += 'k';
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace harlix::engine_check
