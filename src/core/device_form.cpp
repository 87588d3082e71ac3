#include "core/device_form.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>

namespace harlix {

namespace {
constexpr std::array<const char*, 3> kModes = {"portrait", "landscape", "tv"};
constexpr std::array<const char*, 4> kOrientations = {"portraitUp", "portraitDown", "landscapeLeft",
                                                      "landscapeRight"};
constexpr double kLandscapeMinWidth = 840;
// 1.05 as a ratio of whole numbers, so that exactly 1.05 x the height counts.
constexpr double kRatioNum = 105;
constexpr double kRatioDen = 100;
constexpr double kFreeOrientationSide = 600;
}  // namespace

QString layoutModeName(LayoutMode mode) {
    return QString::fromLatin1(kModes[static_cast<std::size_t>(mode)]);
}

QString layoutModeText(LayoutMode mode) { return QStringLiteral("LayoutMode.") + layoutModeName(mode); }

QString screenOrientationName(ScreenOrientation orientation) {
    return QString::fromLatin1(kOrientations[static_cast<std::size_t>(orientation)]);
}

QCoro::Task<void> DeviceForm::init() { co_return; }

bool DeviceForm::isTv() {
    static const bool tv = tvFlagFrom(qgetenv("HARLIX_TV"));
    return tv;
}

bool DeviceForm::tvFlagFrom(const QByteArray& value) { return value == "1"; }

LayoutMode DeviceForm::modeFor(QSizeF size) { return modeFor(size, isTv()); }

LayoutMode DeviceForm::modeFor(QSizeF size, bool tv) {
    if (tv) return LayoutMode::tv;
    const double w = size.width();
    const double h = size.height();
    // A comparison with NaN is false, so a side that is not a number falls through to portrait.
    if (w >= kLandscapeMinWidth && w * kRatioDen >= h * kRatioNum) return LayoutMode::landscape;
    return LayoutMode::portrait;
}

std::vector<ScreenOrientation> DeviceForm::allowedOrientations(const std::vector<ScreenFacts>& screens) {
    return allowedOrientations(screens, isTv());
}

std::vector<ScreenOrientation> DeviceForm::allowedOrientations(const std::vector<ScreenFacts>& screens,
                                                               bool tv) {
    const std::vector<ScreenOrientation> portraitOnly = {ScreenOrientation::portraitUp,
                                                         ScreenOrientation::portraitDown};
    if (tv) return {};
    if (screens.empty()) return portraitOnly;
    const ScreenFacts& first = screens.front();
    const double shortest = std::min(first.physicalSize.width(), first.physicalSize.height());
    const double ratio = first.devicePixelRatio > 0 ? first.devicePixelRatio : 1.0;
    if (shortest / ratio >= kFreeOrientationSide) return {};
    return portraitOnly;
}

}  // namespace harlix
