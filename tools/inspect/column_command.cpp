// harlix-inspect column: the landscape control column.
#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int columnCommand(int, char**) {
    std::fprintf(stderr, "column: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
