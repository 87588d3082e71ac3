/*
 * Routes the first argument to one of three subcommands by exact name and hands on the rest, so
 * the chosen function sees its own first argument as argv[0] and its return value becomes the
 * command's.
 */
#include <QString>

#include <cstdio>
#include <cstring>
#include <optional>

#include "data/models/json.h"
#include "design/glyphs/proto_glyph_kind.h"
#include "tools/inspect/commands.h"
#include "tools/inspect/design_tokens_command.h"

namespace harlix::inspect {

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: harlix-inspect design glyph LABEL\n"
                 "       harlix-inspect design tokens dark|light ACCENT PALETTE [simple]\n"
                 "       harlix-inspect design theme dark|light ACCENT PALETTE\n");
    return 2;
}

void printJson(const Json& value) { std::printf("%s\n", dumpJson(value).toUtf8().constData()); }

int glyph(int argc, char** argv) {
    if (argc != 1) return usage();
    const std::optional<ProtoGlyphKind> kind = protoGlyphForLabel(QString::fromUtf8(argv[0]));
    // An unknown label still counts as an answer: it prints a null kind and returns 0, while 2 is
    // kept for a wrong number of arguments.
    printJson({{"kind", kind ? Json(protoGlyphKindName(*kind).toStdString()) : Json(nullptr)}});
    return 0;
}

struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
};

const Subcommand kSubcommands[] = {
    {"glyph", glyph},
    {"tokens", designTokensCommand},
    {"theme", designThemeCommand},
};

}  // namespace

// The looks: one subcommand per table.
int designCommand(int argc, char** argv) {
    if (argc < 1) return usage();
    for (const Subcommand& s : kSubcommands)
        if (std::strcmp(argv[0], s.name) == 0) return s.run(argc - 1, argv + 1);
    return usage();
}

}  // namespace harlix::inspect
