// harlix-inspect onboarding: the first-run wizard's steps.
#include "tools/inspect/commands.h"

#include <cstdio>

namespace harlix::inspect {

int onboardingCommand(int, char**) {
    std::fprintf(stderr, "onboarding: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
