#include "features/tv/stop_wait.h"

#include <QTimer>

namespace harlix {

QCoro::Task<bool> pauseUnlessStopped(std::chrono::milliseconds ms, HttpCancel stop) {
    if (stop.isCancelled()) co_return false;
    auto wake = std::make_shared<stopwait::Wake>();
    // The timer lives in this frame, so a stop ends the pause and the timer together.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [wake] { wake->fire(); });
    const int hook = stop.onCancel([wake] { wake->fire(); });
    timer.start(ms);
    stopwait::WakeAwait woken{wake};
    co_await woken;
    stop.remove(hook);
    co_return !stop.isCancelled();
}

}  // namespace harlix
