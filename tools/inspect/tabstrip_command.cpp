// harlix-inspect tabstrip: the section strip's geometry.
#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int tabstripCommand(int, char**) {
    std::fprintf(stderr, "tabstrip: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
