#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int backupCommand(int /*argc*/, char** /*argv*/) {
    std::fprintf(stderr, "backup: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
