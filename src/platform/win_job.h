#pragma once

#include <QtGlobal>

namespace harlix {

// Ties a child of the app to the app's lifetime. On Windows that is a kill-on-close job object
// that adoption puts the process into. Linux has no job object: a child that ChildLauncher
// started already has its own group, its death signal and the group's watcher from before its
// program ran, so adoption only confirms that. Nothing here can fail for good, so unlike a job
// that cannot be created, a false answer never disables later adoptions.
class WinJob {
public:
    // True when `pid` is a live child that ChildLauncher started to die with the app; false for
    // one that has exited (also before it is reaped) and for any process started otherwise.
    static bool adopt(qint64 pid) noexcept;
};

}  // namespace harlix
