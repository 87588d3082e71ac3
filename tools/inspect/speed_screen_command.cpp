// harlix-inspect speed-screen: the speed screen's state.
#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int speedScreenCommand(int, char**) {
    std::fprintf(stderr, "speed-screen: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
