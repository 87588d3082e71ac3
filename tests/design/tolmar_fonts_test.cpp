// The theme's fonts: Vazirmatn from the app's resources, flags drawn by the system's colour
// emoji font under the name the theme falls back to.
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "design/tolmar_fonts.h"
#include "support/quick_scene.h"

namespace harlix {
namespace {

// The families that draw `text` set in `family`, in the order of their runs.
QStringList familiesDrawing(const QString& text, const QString& family) {
    QTextLayout layout(text, QFont(family, 20));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList out;
    for (const QGlyphRun& run : layout.glyphRuns()) out << run.rawFont().familyName();
    return out;
}

TEST(TolmarFonts, VazirmatnComesFromTheResourcesInFourWeights) {
    test::guiApp();
    const TolmarFonts::Result r = TolmarFonts::install();
    EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join('\n').toStdString();
    EXPECT_TRUE(r.families.contains("Vazirmatn")) << r.families.join(',').toStdString();
    EXPECT_EQ(QFontInfo(QFont("Vazirmatn")).family(), "Vazirmatn");
    struct Case {
        const char* name;
        QFont::Weight weight;
    };
    const Case cases[] = {{"regular", QFont::Normal},
                          {"medium", QFont::Medium},
                          {"semibold", QFont::DemiBold},
                          {"bold", QFont::Bold}};
    for (const Case& c : cases) {
        QFont f("Vazirmatn");
        f.setWeight(c.weight);
        EXPECT_EQ(QFontInfo(f).weight(), c.weight) << c.name;
    }
    // Persian text is drawn by Vazirmatn itself.
    EXPECT_EQ(familiesDrawing(QString::fromUtf8("سلام"), "Vazirmatn"), QStringList{"Vazirmatn"});
}

TEST(TolmarFonts, FlagsFallBackToTheColourEmojiFont) {
    test::guiApp();
    TolmarFonts::install();
    const QString flag = QString::fromUtf8("\U0001F1EE\U0001F1F7");  // the flag of Iran
    struct Case {
        const char* name;
        const char* family;
    };
    const Case cases[] = {{"text font", "Vazirmatn"}, {"the fallback's own name", "TwemojiFlags"}};
    for (const Case& c : cases) {
        const QStringList families = familiesDrawing(flag, c.family);
        EXPECT_TRUE(families.contains(TolmarFonts::kFlagsOnLinux, Qt::CaseInsensitive))
            << c.name << ": " << families.join(',').toStdString();
    }
    EXPECT_EQ(QFont::substitute("TwemojiFlags").toLower(), "noto color emoji");
    // Installing again adds nothing twice.
    TolmarFonts::install();
    EXPECT_EQ(QFont::substitutes("Vazirmatn").filter("twemojiflags", Qt::CaseInsensitive).size(), 1);
}

}  // namespace
}  // namespace harlix
