#pragma once

// Mesa's GL driver, which the X platform opens, keeps a few allocations to the end of the process
// and is unloaded before the leak check runs. Held loaded, its frames can be named, and they are
// left out of the report. Include in one file of a test program that opens an X display.
#include <dlfcn.h>

extern "C" const char* __lsan_default_suppressions() { return "leak:swrast_dri.so\nleak:libGLX_mesa.so\n"; }

namespace harlix::test {

inline void holdMesaLoaded() {
    for (const char* driver : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(driver, RTLD_NOW | RTLD_NODELETE);
}

}  // namespace harlix::test
