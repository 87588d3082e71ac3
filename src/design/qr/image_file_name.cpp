/*
 * Compares the name's ending, dot included, with a fixed list: "a.PNG" matches, a bare "png" does
 * not.
 */
#include "design/qr/image_file_name.h"

namespace harlix {

bool looksLikeImageFile(const QString& name) {
    static const char* const kEndings[] = {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp"};
    for (const char* ending : kEndings)
        if (name.endsWith(QLatin1String(ending), Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace harlix
