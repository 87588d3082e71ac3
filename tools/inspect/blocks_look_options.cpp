/*
 * Parses the shared options into two places: the static fields of TolmarTokens, which hold for the
 * whole process, and the caller's locale. The defaults are written first, so an omitted option
 * does not keep a value from an earlier call. A false result can leave some of these already
 * changed, so the caller should stop there and not go on with them.
 */
#include "tools/inspect/blocks_look_options.h"

#include <QString>

#include <cstring>
#include <optional>

#include "design/tolmar_tokens.h"

namespace harlix::inspect {

bool readLookOptions(int argc, char** argv, QLocale& locale) {
    TolmarTokens::active = Brightness::dark;
    TolmarTokens::activeAccent = AppAccent::violet;
    TolmarTokens::darkPalette = DarkPalette::classic;
    locale = QLocale(QStringLiteral("en"));
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--look") && i + 3 < argc) {
            const char* brightness = argv[i + 1];
            const std::optional<AppAccent> accent = appAccentFromName(QString::fromUtf8(argv[i + 2]));
            const std::optional<DarkPalette> palette = darkPaletteFromName(QString::fromUtf8(argv[i + 3]));
            // Both names are checked before this option stores anything, so a bad one leaves the
            // tokens as they were.
            if (!accent || !palette) return false;
            if (!std::strcmp(brightness, "dark")) {
                TolmarTokens::active = Brightness::dark;
            } else if (!std::strcmp(brightness, "light")) {
                TolmarTokens::active = Brightness::light;
            } else {
                return false;
            }
            TolmarTokens::activeAccent = *accent;
            TolmarTokens::darkPalette = *palette;
            i += 3;
        } else if (!std::strcmp(argv[i], "--language") && i + 1 < argc) {
            locale = QLocale(QString::fromUtf8(argv[++i]));
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace harlix::inspect
