// harlix-inspect actions: row, group and batch actions.
#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int actionsCommand(int, char**) {
    std::fprintf(stderr, "actions: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
