/*
 * Prints shell design values as a JSON line for a command-line caller. The first argument picks
 * either the measurements of one chrome variant or a text transform applied to stdin. Both paths
 * end in the same JSON printer and return 0, while a wrong word or argument count prints the usage
 * text to stderr and returns 2, leaving stdout empty.
 */
#include <QString>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include "data/models/json.h"
#include "design/shell/shell_chrome.h"
#include "design/shell/shell_text.h"
#include "tools/inspect/commands.h"

namespace harlix::inspect {

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: harlix-inspect shell chrome pointer|touch|remote\n"
                 "       harlix-inspect shell latin-digits|ltr-run < TEXT\n");
    return 2;
}

void printJson(const Json& value) { std::printf("%s\n", dumpJson(value).toUtf8().constData()); }

// Reads to the end of input and keeps a trailing newline, so text piped with one reaches the
// transform with it.
QString readStdin() {
    const std::string bytes{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    return QString::fromStdString(bytes);
}

int chrome(int argc, char** argv) {
    if (argc != 1) return usage();
    const char* name = argv[0];
    ShellChrome c;
    if (std::strcmp(name, "pointer") == 0)
        c = ShellChrome::pointer;
    else if (std::strcmp(name, "touch") == 0)
        c = ShellChrome::touch;
    else if (std::strcmp(name, "remote") == 0)
        c = ShellChrome::remote;
    else
        return usage();
    printJson({{"scale", c.scale()},
               {"controlHeight", c.controlHeight()},
               {"headerTop", c.headerTop()},
               {"headerBottom", c.headerBottom()},
               {"headerExtent", c.headerExtent()},
               {"iconSize", c.iconSize()},
               {"iconFocusBorder", c.iconFocusBorder()},
               {"segmentFocusBorder", c.segmentFocusBorder()}});
    return 0;
}

int textCommand(int argc, QString (*transform)(const QString&)) {
    // Checked before stdin is read, so a stray argument fails at once instead of waiting for
    // input.
    if (argc != 0) return usage();
    printJson({{"text", transform(readStdin()).toStdString()}});
    return 0;
}

}  // namespace

int shellKitCommand(int argc, char** argv) {
    if (argc < 1) return usage();
    const char* sub = argv[0];
    if (std::strcmp(sub, "chrome") == 0) return chrome(argc - 1, argv + 1);
    if (std::strcmp(sub, "latin-digits") == 0) return textCommand(argc - 1, latinDigits);
    if (std::strcmp(sub, "ltr-run") == 0) return textCommand(argc - 1, ltrRun);
    return usage();
}

}  // namespace harlix::inspect
