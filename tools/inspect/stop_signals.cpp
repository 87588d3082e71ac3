/*
 * Blocks both signals before opening the descriptor, since an unblocked one would still take its
 * default action and end the process.
 */
#include "tools/inspect/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>

namespace harlix::inspect {

int stopSignalDescriptor() {
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    return ::signalfd(-1, &stopping, SFD_CLOEXEC | SFD_NONBLOCK);
}

}  // namespace harlix::inspect
