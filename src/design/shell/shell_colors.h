#pragma once

#include <QColor>
#include <optional>

namespace harlix {

// The shell's colours, read from the look in force (TolmarTokens) on each call.

// The right pane's fill: the surface, and in dark mode the surface at 62 % over the background.
QColor shellPaneColor();

// The accent's light colour, used for active icons and for focus borders.
QColor shellAccentLight();

struct ShellIconButtonInput {
    std::optional<QColor> color;  // replaces the computed icon colour
    bool active = false;
    bool fillActive = false;
    bool hovered = false;
    bool focused = false;  // focused while the platform shows focus highlights
};
QColor shellIconColor(const ShellIconButtonInput& in);
QColor shellIconBackground(const ShellIconButtonInput& in);
QColor shellFocusBorder(bool focused);

// The segmented control's track and the selected segment's fill.
QColor shellTrackColor();
QColor shellThumbColor();

struct ShellSegmentInput {
    bool selected = false;
    bool hovered = false;
    bool focused = false;
};
QColor shellSegmentLabelColor(const ShellSegmentInput& in);
QColor shellSegmentBackground(const ShellSegmentInput& in, const QColor& thumb);

}  // namespace harlix
