// harlix-inspect blocks swipe: still to come.
#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int blocksSwipeCommand(int, char**) {
    std::fprintf(stderr, "harlix-inspect blocks swipe: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
