#pragma once

#include <QCoro/QCoroTask>

namespace harlix {

// The two short haptic cues of the connect screen's gestures. A desktop has no haptic hardware,
// so each completes at once having done nothing; callers still await them as they would a
// platform request.
class TolmarHaptics {
public:
    TolmarHaptics() = delete;

    static QCoro::Task<> medium();     // a medium-weight impact
    static QCoro::Task<> selection();  // a selection click
};

}  // namespace harlix
