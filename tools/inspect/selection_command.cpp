#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int selectionCommand(int /*argc*/, char** /*argv*/) {
    std::fprintf(stderr, "selection: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
