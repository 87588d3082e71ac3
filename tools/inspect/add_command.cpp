// harlix-inspect add: the add sheet and the desktop intake.
#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int addCommand(int, char**) {
    std::fprintf(stderr, "add: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
