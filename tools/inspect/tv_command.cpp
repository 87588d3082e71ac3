// harlix-inspect tv: TV pairing and Send to TV.
#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int tvCommand(int, char**) {
    std::fprintf(stderr, "tv: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
