#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "service/engine_supervisor.h"
#include "service/unique_fd.h"

namespace harlix::service {

// One started core and the signals between its tasks.
struct EngineSupervisor::Core {
    pid_t pid = 0;
    std::string programName;
    std::vector<std::filesystem::path> runFiles;
    UniqueFd output;      // read by the pump
    UniqueFd pumpCancel;  // eventfd: the reaper gives up on the output
    bool exited = false;  // under the record's lock: set before the pid is released; no signal after it

    std::mutex pumpMu;
    std::condition_variable pumpCv;
    bool pumpDone = false;
    std::uint64_t pumpReads = 0;  // reads that gave bytes: a pump still reading is not stuck

    std::promise<void> donePromise;
    std::shared_future<void> done = donePromise.get_future().share();
};

}  // namespace harlix::service
