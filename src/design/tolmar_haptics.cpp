/*
 * Completes both cues at once, as coroutines without any effect.
 */
#include "design/tolmar_haptics.h"

namespace harlix {

QCoro::Task<> TolmarHaptics::medium() { co_return; }

QCoro::Task<> TolmarHaptics::selection() { co_return; }

}  // namespace harlix
