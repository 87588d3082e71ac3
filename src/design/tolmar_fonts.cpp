/*
 * Registers the bundled font files with Qt, then links the text family to the flag families as
 * substitutes. Failures are gathered in the result and don't stop the work.
 */
#include "design/tolmar_fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>

namespace harlix {

TolmarFonts::Result TolmarFonts::install() {
    Result r = addFonts();
    setFallbacks();
    return r;
}

TolmarFonts::Result TolmarFonts::addFonts() {
    Result r;
    const QStringList files =
        QDir(QStringLiteral(":/fonts")).entryList({QStringLiteral("*.ttf")}, QDir::Files);
    if (files.isEmpty())
        r.problems << QStringLiteral("no fonts in :/fonts (the build could not fetch Vazirmatn)");
    for (const QString& name : files) {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + name);
        if (id < 0) {
            r.problems << QStringLiteral("font %1 could not be added").arg(name);
            // One bad file is reported and the rest are still added.
            continue;
        }
        // Several files can share a family, such as its weights, so each name is listed once.
        for (const QString& family : QFontDatabase::applicationFontFamilies(id))
            if (!r.families.contains(family)) r.families << family;
    }
    return r;
}

void TolmarFonts::setFallbacks() {
    // Qt follows one level of substitutes, so the text family names the flags' real family too.
    QFont::insertSubstitution(QString::fromLatin1(kFlags), QString::fromLatin1(kFlagsOnLinux));
    const QStringList textFallbacks = {QString::fromLatin1(kFlags), QString::fromLatin1(kFlagsOnLinux)};
    // The order matters: the bundled flag family is entered ahead of the system one. Names already
    // present are skipped, so repeated calls add nothing.
    for (const QString& f : textFallbacks)
        if (!QFont::substitutes(QString::fromLatin1(kText)).contains(f, Qt::CaseInsensitive))
            QFont::insertSubstitution(QString::fromLatin1(kText), f);
}

}  // namespace harlix
