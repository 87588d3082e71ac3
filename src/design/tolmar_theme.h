/*
 * Defines the theme as plain values that QML can read: a text style, a theme holding one style per
 * text role beside its colours, and a singleton that builds themes on request. `buildTolmarTheme`
 * fills a theme from its arguments, and the result is returned by value, so a change of look needs
 * a new build. Equality is by content.
 */
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include "design/tolmar_tokens.h"

namespace harlix {

// One role of the text theme.
struct TolmarTextStyle {
    // QML sees only the members listed as properties, so a new field needs its own line here as
    // well.
    Q_GADGET
    QML_VALUE_TYPE(tolmarTextStyle)
    Q_PROPERTY(qreal size MEMBER size)
    Q_PROPERTY(int weight MEMBER weight)
    Q_PROPERTY(qreal letterSpacing MEMBER letterSpacing)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(qreal lineHeight MEMBER lineHeight)

public:
    // The builder fills this struct by position, so the order of these fields must match its
    // initialiser.
    qreal size = 14;
    // On the scale of QFont, where 400 is normal and 700 is bold.
    int weight = 400;
    qreal letterSpacing = 0;
    // Invalid until a colour is given.
    QColor color;
    qreal lineHeight = 1.3;  // times the size
    bool operator==(const TolmarTextStyle&) const = default;
};

// The app's theme for one brightness: our own role table (Qt's Material style has no seed-colour
// scheme), the text theme and the settings of the shared controls.
struct TolmarTheme {
    // Types in these lines carry their namespace because moc records type names as they are
    // written.
    Q_GADGET
    QML_VALUE_TYPE(tolmarTheme)
    Q_PROPERTY(bool dark MEMBER dark)
    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor secondary MEMBER secondary)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor error MEMBER error)
    Q_PROPERTY(QColor primaryText MEMBER primaryText)
    Q_PROPERTY(QColor secondaryText MEMBER secondaryText)
    Q_PROPERTY(QColor faintText MEMBER faintText)
    Q_PROPERTY(QColor outline MEMBER outline)
    Q_PROPERTY(QColor fieldFill MEMBER fieldFill)
    Q_PROPERTY(QColor pageBackground MEMBER pageBackground)
    Q_PROPERTY(QColor switchThumb MEMBER switchThumb)
    Q_PROPERTY(QColor switchTrackOn MEMBER switchTrackOn)
    Q_PROPERTY(QColor switchTrackOff MEMBER switchTrackOff)
    Q_PROPERTY(QColor cursor MEMBER cursor)
    Q_PROPERTY(QColor selection MEMBER selection)
    Q_PROPERTY(QColor focusedBorder MEMBER focusedBorder)
    Q_PROPERTY(bool lightStatusIcons MEMBER lightStatusIcons)
    Q_PROPERTY(QString fontFamily MEMBER fontFamily)
    Q_PROPERTY(QStringList fontFallbacks MEMBER fontFallbacks)
    Q_PROPERTY(harlix::TolmarTextStyle displayLarge MEMBER displayLarge)
    Q_PROPERTY(harlix::TolmarTextStyle displayMedium MEMBER displayMedium)
    Q_PROPERTY(harlix::TolmarTextStyle headlineMedium MEMBER headlineMedium)
    Q_PROPERTY(harlix::TolmarTextStyle headlineSmall MEMBER headlineSmall)
    Q_PROPERTY(harlix::TolmarTextStyle titleLarge MEMBER titleLarge)
    Q_PROPERTY(harlix::TolmarTextStyle titleMedium MEMBER titleMedium)
    Q_PROPERTY(harlix::TolmarTextStyle bodyLarge MEMBER bodyLarge)
    Q_PROPERTY(harlix::TolmarTextStyle bodyMedium MEMBER bodyMedium)
    Q_PROPERTY(harlix::TolmarTextStyle bodySmall MEMBER bodySmall)
    Q_PROPERTY(harlix::TolmarTextStyle labelLarge MEMBER labelLarge)
    Q_PROPERTY(harlix::TolmarTextStyle labelMedium MEMBER labelMedium)
    Q_PROPERTY(harlix::TolmarTextStyle topBarTitle MEMBER topBarTitle)
    Q_PROPERTY(harlix::TolmarTextStyle hint MEMBER hint)

public:
    // A default-constructed theme is not a usable one: its colours are invalid and its font family
    // is empty until the builder has filled them.
    bool dark = true;
    QColor primary, secondary, surface, error;
    QColor primaryText, secondaryText, faintText, outline, fieldFill;
    QColor pageBackground;  // transparent: the app background shows through every page
    QColor switchThumb, switchTrackOn, switchTrackOff;
    QColor cursor, selection, focusedBorder;
    // The builder sets this to the same value as `dark`: light icons go on a dark look.
    bool lightStatusIcons = true;
    QString fontFamily;
    // Family names to try after `fontFamily`, in order.
    QStringList fontFallbacks;
    TolmarTextStyle displayLarge, displayMedium, headlineMedium, headlineSmall, titleLarge, titleMedium;
    TolmarTextStyle bodyLarge, bodyMedium, bodySmall, labelLarge, labelMedium;
    TolmarTextStyle topBarTitle, hint;

    // Compares each field, the nested text styles included, so a new member takes part without
    // further code.
    bool operator==(const TolmarTheme&) const = default;
};

// The palette matters only for the dark brightness; a light theme comes out the same with any of
// them.
TolmarTheme buildTolmarTheme(Brightness brightness, AppAccent accent,
                             DarkPalette palette = DarkPalette::classic);

// The themes for QML: the root builds the light and the dark one on every build.
class TolmarThemes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit TolmarThemes(QObject* parent = nullptr) : QObject(parent) {}
    // `accent` and `palette` are indices in the settings' order.
    Q_INVOKABLE harlix::TolmarTheme build(bool dark, int accent, int palette = 0) const;
};

}  // namespace harlix
