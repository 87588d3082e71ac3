// harlix-inspect shell nav: `shell nav`: the portrait dashboard's and the landscape shell's navigation,
// events on stdin.
#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int shellNavCommand(int, char**) {
    std::fprintf(stderr, "shell nav: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
