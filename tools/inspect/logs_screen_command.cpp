// harlix-inspect logs-screen: the logs screen's state.
#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int logsScreenCommand(int, char**) {
    std::fprintf(stderr, "logs-screen: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
