#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int blocksCommand(int, char**) {
    std::fprintf(stderr, "not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
