/*
 * Turns a brightness, an accent and a dark palette into a complete theme value. Palette-dependent
 * colours are chosen first, and the control colours and text styles are then derived from them, so
 * that order must hold. `TolmarThemes::build` is the QML way in and maps plain indices to the
 * enums.
 */
#include "design/tolmar_theme.h"

#include <algorithm>

namespace harlix {

namespace {

QColor argb(QRgb v) { return QColor::fromRgba(v); }

TolmarTextStyle style(qreal size, int weight, qreal spacing, const QColor& color) {
    return TolmarTextStyle{size, weight, spacing, color, 1.3};
}

}  // namespace

TolmarTheme buildTolmarTheme(Brightness brightness, AppAccent accent, DarkPalette palette) {
    const bool dark = brightness == Brightness::dark;
    // Only the dark accent pair depends on the palette; in light both palette flags below are
    // false too, so the palette changes nothing there.
    const AccentPair pair =
        dark ? TolmarTokens::accentColorsFor(accent, palette) : TolmarTokens::accentColors(accent);
    const QColor main = pair.first;
    const QColor lighter = pair.second;
    const bool blue = dark && palette == DarkPalette::blue;
    const bool seller = dark && palette == DarkPalette::seller;
    // The theme follows the palette but not the simple theme.
    auto pick = [&](const QColor& d, const QColor& l, const QColor& b = {}, const QColor& s = {}) {
        // An invalid colour means the palette has none of its own, and the choice falls back to
        // `d` or `l`. For `outline`, the blue palette gives 0xFF34424F and classic dark gives
        // white at 0.14.
        if (seller && s.isValid()) return s;
        if (blue && b.isValid()) return b;
        return dark ? d : l;
    };

    TolmarTheme t;
    t.dark = dark;
    t.primaryText = pick(argb(0xFFEDEAF7), argb(0xFF1B1233), argb(0xFFF5F7FA), argb(0xFFEFEDF7));
    t.secondaryText = pick(argb(0xFFA99FC6), argb(0xFF574B73), argb(0xFF8FA1B3), argb(0xFFC4C0D4));
    t.faintText = pick(argb(0xFF8A82AD), argb(0xFF675A88), argb(0xFF7D8FA1), argb(0xFF8F8BA3));
    t.outline =
        pick(withAlpha(Qt::white, 0.14), withAlpha(Qt::black, 0.09), argb(0xFF34424F), argb(0xFF2F2C3D));
    t.fieldFill =
        pick(withAlpha(Qt::white, 0.05), withAlpha(Qt::black, 0.035), argb(0xFF283543), argb(0xFF23212E));

    t.primary = main;
    t.secondary = lighter;
    // A valid colour with zero alpha, unlike a default QColor, which is invalid.
    t.surface = QColor(0, 0, 0, 0);
    t.error = seller ? argb(0xFFFF7D7D) : argb(0xFFEF4444);
    t.pageBackground = QColor(0, 0, 0, 0);

    t.switchThumb = Qt::white;
    t.switchTrackOn = lighter;
    // Reads `faintText`, so it must come after the choice above.
    t.switchTrackOff = withAlpha(t.faintText, 0.25);
    t.cursor = lighter;
    t.selection = withAlpha(lighter, 0.3);
    t.focusedBorder = lighter;
    t.lightStatusIcons = dark;

    t.fontFamily = QStringLiteral("Vazirmatn");
    t.fontFallbacks = {QStringLiteral("TwemojiFlags")};
    const QColor p = t.primaryText;
    t.displayLarge = style(34, 700, -0.5, p);
    t.displayMedium = style(28, 700, -0.4, p);
    t.headlineMedium = style(22, 700, 0, p);
    t.headlineSmall = style(19, 700, 0, p);
    t.titleLarge = style(17, 600, 0, p);
    t.titleMedium = style(15, 600, 0, p);
    t.bodyLarge = style(15, 400, 0, p);
    t.bodyMedium = style(14, 400, 0, p);
    t.bodySmall = style(12, 400, 0, t.secondaryText);
    t.labelLarge = style(15, 600, 0, p);
    t.labelMedium = style(12, 500, 0, t.secondaryText);
    t.topBarTitle = style(18, 700, 0, p);
    t.hint = style(15, 400, 0, t.faintText);
    return t;
}

TolmarTheme TolmarThemes::build(bool dark, int accent, int palette) const {
    // Out-of-range indices are pulled to the nearest end: -1 picks the first accent, and one past
    // the end picks the last.
    const int a = std::clamp(accent, 0, static_cast<int>(kAppAccents.size()) - 1);
    const int p = std::clamp(palette, 0, static_cast<int>(kDarkPalettes.size()) - 1);
    return buildTolmarTheme(dark ? Brightness::dark : Brightness::light,
                            kAppAccents[static_cast<std::size_t>(a)],
                            kDarkPalettes[static_cast<std::size_t>(p)]);
}

}  // namespace harlix
