#pragma once

#include <QString>

namespace harlix {

// Whether a dropped or opened file is read as a picture rather than as text, by its name alone:
// it ends, in any case, in .png, .jpg, .jpeg, .gif, .bmp or .webp.
bool looksLikeImageFile(const QString& name);

}  // namespace harlix
