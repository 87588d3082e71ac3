// harlix-inspect desklist: the desktop list.
#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int desklistCommand(int, char**) {
    std::fprintf(stderr, "desklist: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
