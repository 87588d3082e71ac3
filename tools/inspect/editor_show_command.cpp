// harlix-inspect editor show: still to come.
#include "tools/inspect/commands.h"

#include <QLocale>

#include <cstdio>

namespace harlix::inspect {

int editorShowCommand(int, char**, const QLocale&) {
    std::fprintf(stderr, "harlix-inspect editor show: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
