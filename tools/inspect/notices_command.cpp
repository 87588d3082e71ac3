// harlix-inspect notices: the start-up notices' queue and what's-new lines.
#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int noticesCommand(int, char**) {
    std::fprintf(stderr, "notices: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
