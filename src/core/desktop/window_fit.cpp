#include "core/desktop/window_fit.h"

#include <algorithm>

namespace harlix {

namespace {
// 90 % of a side, rounded down; in whole numbers so that 1366 x 728 gives exactly 655.
int ninetyPercent(int side) { return static_cast<int>((static_cast<long long>(side) * 9) / 10); }

int fitSide(int requested, int area, int minimum) {
    const int side = std::min(requested, ninetyPercent(area));
    return std::min(std::max(side, minimum), std::max(requested, minimum));
}
}  // namespace

QSize requestedSize(WindowForm form) {
    return form == WindowForm::portrait ? kPortraitWindowSize : kLandscapeWindowSize;
}

QSize fittedSize(QSize requested, std::optional<QSize> visibleArea) {
    if (!visibleArea || visibleArea->width() <= 0 || visibleArea->height() <= 0) return requested;
    return QSize(fitSide(requested.width(), visibleArea->width(), kMinimumWindowSize.width()),
                 fitSide(requested.height(), visibleArea->height(), kMinimumWindowSize.height()));
}

}  // namespace harlix
