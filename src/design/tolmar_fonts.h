#pragma once

#include <QString>
#include <QStringList>

namespace harlix {

// The theme's two font families: "Vazirmatn" from the app's resources, and "TwemojiFlags", the
// fallback that draws flag emoji, which on Linux is the system's Noto Color Emoji.
class TolmarFonts {
public:
    struct Result {
        QStringList families;  // the families the resources added
        QStringList problems;  // one line per font that could not be added
    };

    // Adds the fonts to the application's font database and sets the fallbacks; needs a
    // QGuiApplication. Safe to call again.
    static Result install();
    // The two halves of install: the fonts, which any thread may add (the font database locks
    // itself), and the fallbacks, set on the GUI thread.
    static Result addFonts();
    static void setFallbacks();

    static constexpr const char* kText = "Vazirmatn";
    static constexpr const char* kFlags = "TwemojiFlags";
    static constexpr const char* kFlagsOnLinux = "Noto Color Emoji";
};

}  // namespace harlix
