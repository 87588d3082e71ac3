#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int configsCommand(int /*argc*/, char** /*argv*/) {
    std::fprintf(stderr, "configs: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
