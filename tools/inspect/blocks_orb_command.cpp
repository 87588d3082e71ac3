// harlix-inspect blocks orb: still to come.
#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int blocksOrbCommand(int, char**) {
    std::fprintf(stderr, "harlix-inspect blocks orb: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
