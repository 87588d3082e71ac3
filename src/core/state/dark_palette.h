#pragma once

#include <QString>

#include <array>
#include <optional>

namespace harlix {

// The palette of dark mode; light mode ignores it. `classic` is the glass look with the accent
// glow, `blue` and `seller` draw flat, opaque surfaces. Stored by member name.
enum class DarkPalette { classic, blue, seller };

inline constexpr std::array<DarkPalette, 3> kDarkPalettes = {DarkPalette::classic, DarkPalette::blue,
                                                             DarkPalette::seller};

QString memberName(DarkPalette palette);  // "classic", "blue", "seller"
std::optional<DarkPalette> darkPaletteFromName(const QString& name);

}  // namespace harlix
