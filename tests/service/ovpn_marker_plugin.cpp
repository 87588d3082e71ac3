// A stand-in OpenVPN plug-in: loading it leaves a line in the file that HARLIX_PLUGIN_MARKER
// names. It has no plug-in entry points, so OpenVPN stops right after loading it.
#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void leaveMarker() {
    const char* path = std::getenv("HARLIX_PLUGIN_MARKER");
    if (path == nullptr) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fputs("loaded\n", f);
        std::fclose(f);
    }
}
