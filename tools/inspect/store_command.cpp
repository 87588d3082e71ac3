#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int storeCommand(int, char**) {
    std::fprintf(stderr, "harlix-inspect: store is not available yet\n");
    return 1;
}

}  // namespace harlix::inspect
