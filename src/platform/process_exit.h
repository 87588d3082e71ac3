#pragma once

namespace harlix {

// Ends the process at once with exit code 0: no destructors, no exit handlers, no event loop.
// The quit sequence's last step and its time limit's answer to a step that never returns.
[[noreturn]] void hardExit();

}  // namespace harlix
