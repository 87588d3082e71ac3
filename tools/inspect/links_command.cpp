#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int linksCommand(int /*argc*/, char** /*argv*/) {
    std::fprintf(stderr, "links: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
