// harlix-inspect connect: still to come.
#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int connectCommand(int, char**) {
    std::fprintf(stderr, "harlix-inspect connect: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
