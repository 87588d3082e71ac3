#include "platform/win_job.h"

#include "platform/child_launcher.h"

namespace harlix {

bool WinJob::adopt(qint64 pid) noexcept {
    try {
        return ChildLauncher::_diesWithApp(pid);
    } catch (...) {  // a lock that cannot be taken
        return false;
    }
}

}  // namespace harlix
