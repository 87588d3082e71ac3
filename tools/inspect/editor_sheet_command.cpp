// harlix-inspect editor sheet: still to come.
#include "tools/inspect/commands.h"

#include <QLocale>

#include <cstdio>

namespace harlix::inspect {

int editorSheetCommand(int, char**, const QLocale&) {
    std::fprintf(stderr, "harlix-inspect editor sheet: not built yet\n");
    return 2;
}

}  // namespace harlix::inspect
