#include "core/state/dark_palette.h"

namespace harlix {

QString memberName(DarkPalette palette) {
    switch (palette) {
        case DarkPalette::classic:
            return QStringLiteral("classic");
        case DarkPalette::blue:
            return QStringLiteral("blue");
        case DarkPalette::seller:
            return QStringLiteral("seller");
    }
    return {};
}

std::optional<DarkPalette> darkPaletteFromName(const QString& name) {
    for (DarkPalette palette : kDarkPalettes)
        if (memberName(palette) == name) return palette;
    return std::nullopt;
}

}  // namespace harlix
