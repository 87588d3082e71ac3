// harlix-inspect blocks line-note: still to come.
#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int blocksLineNoteCommand(int, char**) {
    std::fprintf(stderr, "harlix-inspect blocks line-note: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
