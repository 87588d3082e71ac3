#include "platform/process_exit.h"

#include <unistd.h>

#include <cstdio>

namespace harlix {

void hardExit() {
    // What was printed must not be lost with the buffers _exit skips.
    std::fflush(nullptr);
    ::_exit(0);
}

}  // namespace harlix
