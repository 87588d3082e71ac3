#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int parseCommand(int, char**) {
    std::fprintf(stderr, "harlix-inspect: parse is not available yet\n");
    return 1;
}

}  // namespace harlix::inspect
