#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int buildCommand(int, char**) {
    std::fprintf(stderr, "harlix-inspect: build is not available yet\n");
    return 1;
}

}  // namespace harlix::inspect
