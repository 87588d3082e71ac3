// harlix-inspect blocks header: still to come.
#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int blocksHeaderCommand(int, char**) {
    std::fprintf(stderr, "harlix-inspect blocks header: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
