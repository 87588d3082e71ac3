/*
 * Prints the colours of one look, given as brightness, accent and palette, as a single JSON
 * object. Both commands check their argument count first, because readLook reads three arguments
 * without looking at argc. The tokens command then writes the look into the TolmarTokens statics
 * and reads the colours back through functions that take no arguments, so the writes must come
 * first. The theme command passes the look to buildTolmarTheme and prints fields of the result.
 * Bad arguments give the usage text on stderr and 2 before either command computes a colour.
 */
#include "tools/inspect/design_tokens_command.h"

#include <QColor>
#include <QString>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "data/models/json.h"
#include "design/surfaces.h"
#include "design/tolmar_theme.h"
#include "design/tolmar_tokens.h"

namespace harlix::inspect {

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: harlix-inspect design tokens dark|light ACCENT PALETTE [simple]\n"
                 "       harlix-inspect design theme dark|light ACCENT PALETTE\n");
    return 2;
}

// HexArgb yields #aarrggbb, so mid(1) drops the # and the alpha pair comes first: opaque red
// prints as FFFF0000.
std::string hex(const QColor& c) { return c.name(QColor::HexArgb).toUpper().mid(1).toStdString(); }

struct LookArgs {
    Brightness brightness;
    AppAccent accent;
    DarkPalette palette;
};

// Needs at least three entries in argv. One unknown word spoils the whole look, so a caller gets
// either three valid values or nullopt.
std::optional<LookArgs> readLook(char** argv) {
    std::optional<Brightness> b;
    if (std::strcmp(argv[0], "dark") == 0) b = Brightness::dark;
    if (std::strcmp(argv[0], "light") == 0) b = Brightness::light;
    const std::optional<AppAccent> accent = appAccentFromName(QString::fromUtf8(argv[1]));
    const std::optional<DarkPalette> palette = darkPaletteFromName(QString::fromUtf8(argv[2]));
    if (!b || !accent || !palette) return std::nullopt;
    return LookArgs{*b, *accent, *palette};
}

void printJson(const Json& value) { std::printf("%s\n", dumpJson(value).toUtf8().constData()); }

}  // namespace

int designTokensCommand(int argc, char** argv) {
    if (argc < 3 || argc > 4) return usage();
    const std::optional<LookArgs> look = readLook(argv);
    // A fourth argument has to be exactly "simple"; another word is refused below, not ignored.
    const bool simple = argc == 4 && std::strcmp(argv[3], "simple") == 0;
    if (!look || (argc == 4 && !simple)) return usage();
    // The statics are written only once the arguments have been accepted, and they keep this look
    // after the return.
    TolmarTokens::active = look->brightness;
    TolmarTokens::activeAccent = look->accent;
    TolmarTokens::darkPalette = look->palette;
    TolmarTokens::simpleTheme = simple;

    Json out = Json::object();
    struct Colour {
        const char* name;
        // A pointer to the token function, called in the loop below, so the table itself holds no
        // colour.
        QColor (*read)();
    };
    const Colour colours[] = {
        {"accent", TolmarTokens::accent},
        {"accent2", TolmarTokens::accent2},
        {"selectedFill", TolmarTokens::selectedFill},
        {"accentInk", TolmarTokens::accentInk},
        {"onAccent", TolmarTokens::onAccent},
        {"background", TolmarTokens::background},
        {"surface", TolmarTokens::surface},
        {"surfaceLow", TolmarTokens::surfaceLow},
        {"elevated", TolmarTokens::elevated},
        {"textPrimary", TolmarTokens::textPrimary},
        {"textSecondary", TolmarTokens::textSecondary},
        {"textFaint", TolmarTokens::textFaint},
        {"hairline", TolmarTokens::hairline},
        {"glassFill", TolmarTokens::glassFill},
        {"goFill", TolmarTokens::goFill},
        {"successTone", TolmarTokens::successTone},
        {"pingGood", TolmarTokens::pingGood},
        {"warningTone", TolmarTokens::warningTone},
        {"dangerTone", TolmarTokens::dangerTone},
        {"pingBad", TolmarTokens::pingBad},
    };
    for (const Colour& c : colours) out[c.name] = hex(c.read());
    out["specularTop"] = TolmarTokens::specularTop();
    out["flatDark"] = TolmarTokens::flatDark();
    Json swatches = Json::object();
    // Goes through every accent in kAppAccents, not just the chosen one, and stores a two-element
    // array under the accent's name.
    for (AppAccent a : kAppAccents) {
        const AccentPair pair = TolmarTokens::swatchColors(a);
        swatches[memberName(a).toStdString()] = Json::array({hex(pair.first), hex(pair.second)});
    }
    out["swatchColors"] = swatches;
    out["auroraTop"] = hex(AuroraBackground::topColor(look->brightness, simple));
    out["auroraBottom"] = hex(AuroraBackground::bottomColor(look->brightness, simple));
    out["cardBase"] = hex(GlassCardColors::base(QColor(), true));
    printJson(out);
    return 0;
}

int designThemeCommand(int argc, char** argv) {
    if (argc != 3) return usage();
    const std::optional<LookArgs> look = readLook(argv);
    if (!look) return usage();
    const TolmarTheme t = buildTolmarTheme(look->brightness, look->accent, look->palette);
    printJson({{"primary", hex(t.primary)},
               {"secondary", hex(t.secondary)},
               {"surface", hex(t.surface)},
               {"error", hex(t.error)},
               {"primaryText", hex(t.primaryText)},
               {"secondaryText", hex(t.secondaryText)},
               {"faintText", hex(t.faintText)},
               {"outline", hex(t.outline)},
               {"fieldFill", hex(t.fieldFill)}});
    return 0;
}

}  // namespace harlix::inspect
