#pragma once

#include "features/settings/app_settings.h"

#include <QSize>

#include <optional>

namespace harlix {

// Logical pixels.
inline constexpr QSize kLandscapeWindowSize{1100, 700};
inline constexpr QSize kPortraitWindowSize{360, 750};
inline constexpr QSize kMinimumWindowSize{360, 640};

// The size a window form asks for: landscape 1100 x 700, portrait 360 x 750.
QSize requestedSize(WindowForm form);

// The requested size fitted to the primary display's visible area: each side at most 90 % of the
// area's (a fractional side rounded down), never below the minimum 360 x 640, never above the
// request. No area (no display information, or an empty one) leaves the request unchanged.
QSize fittedSize(QSize requested, std::optional<QSize> visibleArea);

}  // namespace harlix
