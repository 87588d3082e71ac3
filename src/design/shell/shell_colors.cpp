/*
 * Computes the shell's colours from the current tokens and the state passed in, keeping nothing
 * between calls. Some translucent layers are flattened over a token colour here; others are
 * returned with their alpha, to be blended with whatever the control lies on.
 */
#include "design/shell/shell_colors.h"

#include "design/tolmar_tokens.h"

namespace harlix {

namespace {
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
}  // namespace

QColor shellPaneColor() {
    if (!TolmarTokens::_dark()) return TolmarTokens::surface();
    return compositeOver(withAlpha(TolmarTokens::surface(), 0.62), TolmarTokens::background());
}

QColor shellAccentLight() { return TolmarTokens::swatchColors(TolmarTokens::activeAccent).second; }

QColor shellIconColor(const ShellIconButtonInput& in) {
    // The caller's colour wins even over the active state.
    if (in.color) return *in.color;
    return in.active ? shellAccentLight() : TolmarTokens::textSecondary();
}

QColor shellIconBackground(const ShellIconButtonInput& in) {
    // Tested before hover, so an active filled button stays at 0.10 under the pointer; active
    // without fillActive still gets the hover fill.
    if (in.active && in.fillActive) return withAlpha(TolmarTokens::textPrimary(), 0.10);
    if (in.hovered) return withAlpha(TolmarTokens::textPrimary(), 0.07);
    return Qt::transparent;
}

QColor shellFocusBorder(bool focused) { return focused ? shellAccentLight() : QColor(Qt::transparent); }

QColor shellTrackColor() { return withAlpha(kBlack, TolmarTokens::_dark() ? 0.22 : 0.055); }

QColor shellThumbColor() {
    if (!TolmarTokens::_dark()) return kWhite;
    return compositeOver(withAlpha(kWhite, 0.13), TolmarTokens::surface());
}

QColor shellSegmentLabelColor(const ShellSegmentInput& in) {
    return in.selected || in.hovered ? TolmarTokens::textPrimary() : TolmarTokens::textSecondary();
}

QColor shellSegmentBackground(const ShellSegmentInput& in, const QColor& thumb) {
    return in.selected ? thumb : QColor(Qt::transparent);
}

}  // namespace harlix
