#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int vpnCommand(int /*argc*/, char** /*argv*/) {
    std::fprintf(stderr, "vpn: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
