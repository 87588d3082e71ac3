// harlix-inspect settings-screen: the settings screen's state.
#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int settingsScreenCommand(int, char**) {
    std::fprintf(stderr, "settings-screen: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
