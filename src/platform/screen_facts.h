#pragma once

#include <QSize>
#include <QSizeF>

#include <optional>
#include <vector>

namespace harlix {

// One display as the layout rules see it.
struct ScreenFacts {
    QSizeF physicalSize;  // in device pixels
    double devicePixelRatio = 1.0;
};

// Every display the toolkit reports, the primary one first; none without a GUI application.
std::vector<ScreenFacts> screenFacts();

// The primary display's visible area in logical pixels (its full size when it reports no visible
// area); none without a GUI application or a display.
std::optional<QSize> primaryVisibleArea();

}  // namespace harlix
