#pragma once

#include "platform/screen_facts.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace harlix {

// The layout a window size gets. Declared in this order.
enum class LayoutMode { portrait, landscape, tv };

QString layoutModeName(LayoutMode mode);  // "portrait", "landscape", "tv"
QString layoutModeText(LayoutMode mode);  // "LayoutMode.portrait", ...

enum class ScreenOrientation { portraitUp, portraitDown, landscapeLeft, landscapeRight };

QString screenOrientationName(ScreenOrientation orientation);  // "portraitUp", ...

// What kind of screen the app runs on. A desktop is a TV only when told so through HARLIX_TV=1,
// which lets the TV's screens be run and checked on a desktop; they exist because the same
// screens serve a TV.
class DeviceForm {
public:
    DeviceForm() = delete;

    // Completes at once: a desktop has nothing to find out.
    static QCoro::Task<void> init();
    // Decided once, at the first read, from HARLIX_TV: later changes to it are not seen.
    static bool isTv();
    // Whether a value of HARLIX_TV asks for a TV: exactly "1" (an unset one is null).
    static bool tvFlagFrom(const QByteArray& value);

    // tv on a TV; landscape for a width of at least 840 and at least 1.05 x the height;
    // otherwise portrait (also when a side is not a number).
    static LayoutMode modeFor(QSizeF size);
    static LayoutMode modeFor(QSizeF size, bool tv);

    // The orientations the app allows over the displays reported (the first one decides); empty
    // means every orientation: on a TV, or when the first display's shortest logical side is at
    // least 600. No display, or a smaller one: portrait up and down.
    static std::vector<ScreenOrientation> allowedOrientations(const std::vector<ScreenFacts>& screens);
    static std::vector<ScreenOrientation> allowedOrientations(const std::vector<ScreenFacts>& screens,
                                                              bool tv);
};

}  // namespace harlix
