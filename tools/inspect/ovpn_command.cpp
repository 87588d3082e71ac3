#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int ovpnCommand(int, char**) {
    std::fprintf(stderr, "harlix-inspect: ovpn is not available yet\n");
    return 1;
}

}  // namespace harlix::inspect
