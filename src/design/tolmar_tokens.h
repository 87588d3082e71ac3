#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QVariantList>

#include <utility>

#include "core/state/dark_palette.h"
#include "features/settings/app_settings.h"

class QJSEngine;
class QQmlEngine;
class QQuickItem;

namespace harlix {

enum class Brightness { dark, light };

// A colour with its alpha replaced by the fraction `a`; the channels stay.
QColor withAlpha(QColor c, qreal a);
// `top` laid source-over onto `bottom`.
QColor compositeOver(const QColor& top, const QColor& bottom);

using AccentPair = std::pair<QColor, QColor>;  // (main, lighter)

// The one source of colours. The look in force is four static fields that the root view writes;
// every token is computed from them on each read, nothing is cached. QML reads the same tokens
// as properties; they all announce a change only when `_refreshTokenReaders` runs, which the
// look cross-fade does after it has frozen the old frame.
class TolmarTokens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Mode active READ qmlActive WRITE setQmlActive NOTIFY tokensChanged)
    Q_PROPERTY(int activeAccent READ qmlAccent WRITE setQmlAccent NOTIFY tokensChanged)
    Q_PROPERTY(int darkPalette READ qmlPalette WRITE setQmlPalette NOTIFY tokensChanged)
    Q_PROPERTY(bool simpleTheme READ qmlSimple WRITE setQmlSimple NOTIFY tokensChanged)
    Q_PROPERTY(int revision READ revision NOTIFY tokensChanged)
    Q_PROPERTY(bool dark READ _dark NOTIFY tokensChanged)
    Q_PROPERTY(bool flatDark READ flatDark NOTIFY tokensChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY tokensChanged)
    Q_PROPERTY(QColor accent2 READ accent2 NOTIFY tokensChanged)
    Q_PROPERTY(QColor selectedFill READ selectedFill NOTIFY tokensChanged)
    Q_PROPERTY(QColor accentInk READ accentInk NOTIFY tokensChanged)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY tokensChanged)
    Q_PROPERTY(QColor background READ background NOTIFY tokensChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY tokensChanged)
    Q_PROPERTY(QColor surfaceLow READ surfaceLow NOTIFY tokensChanged)
    Q_PROPERTY(QColor elevated READ elevated NOTIFY tokensChanged)
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY tokensChanged)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY tokensChanged)
    Q_PROPERTY(QColor textFaint READ textFaint NOTIFY tokensChanged)
    Q_PROPERTY(QColor hairline READ hairline NOTIFY tokensChanged)
    Q_PROPERTY(QColor glassFill READ glassFill NOTIFY tokensChanged)
    Q_PROPERTY(qreal specularTop READ specularTop NOTIFY tokensChanged)
    Q_PROPERTY(QColor goFill READ goFill NOTIFY tokensChanged)
    Q_PROPERTY(QColor successTone READ successTone NOTIFY tokensChanged)
    Q_PROPERTY(QColor pingGood READ pingGood NOTIFY tokensChanged)
    Q_PROPERTY(QColor warningTone READ warningTone NOTIFY tokensChanged)
    Q_PROPERTY(QColor dangerTone READ dangerTone NOTIFY tokensChanged)
    Q_PROPERTY(QColor pingBad READ pingBad NOTIFY tokensChanged)

public:
    enum Mode { Dark, Light };
    Q_ENUM(Mode)

    // The look in force; written by the root view only.
    static harlix::Brightness active;
    static AppAccent activeAccent;
    static DarkPalette darkPalette;
    static bool simpleTheme;

    static AccentPair accentColors(AppAccent accent);
    static AccentPair accentColorsFor(AppAccent accent, DarkPalette palette);
    static AccentPair swatchColors(AppAccent accent);

    static bool _dark() { return active == harlix::Brightness::dark; }
    static bool _simpleDark() { return _dark() && simpleTheme; }
    static bool _blueDark() { return _dark() && darkPalette == DarkPalette::blue; }
    static bool _sellerDark() { return _dark() && darkPalette == DarkPalette::seller; }
    static bool flatDark() { return _blueDark() || _sellerDark(); }

    template <typename T>
    static T _pick3(T dark, T light, T simpleDark) {
        if (_simpleDark()) return simpleDark;
        return _dark() ? dark : light;
    }
    template <typename T>
    static T _pick4(T dark, T light, T simpleDark, T blueDark) {
        return _blueDark() ? blueDark : _pick3(dark, light, simpleDark);
    }

    static QColor _pair() { return swatchColors(activeAccent).first; }
    static QColor accent();
    static QColor accent2() { return swatchColors(activeAccent).second; }
    static QColor selectedFill();
    static QColor accentInk();
    static QColor onAccent();

    static QColor background();
    static QColor surface();
    static QColor surfaceLow();
    static QColor elevated();
    static QColor textPrimary();
    static QColor textSecondary();
    static QColor textFaint();
    static QColor hairline();
    static QColor glassFill();
    static qreal specularTop();

    static QColor goFill();
    static QColor successTone();
    static QColor pingGood();
    static QColor warningTone();
    static QColor dangerTone();
    static QColor pingBad();

    // Makes every binding that reads a token read it again, and every item that paints from
    // them paint again (the items below `under`; all of the window's items when null).
    static void _refreshTokenReaders(QQuickItem* under = nullptr);

    // [main, lighter] of the swatch of the accent at `index` (in the settings' order).
    Q_INVOKABLE QVariantList swatchColorsOf(int accentIndex) const;
    Q_INVOKABLE void refresh() { _refreshTokenReaders(); }

    static TolmarTokens* instance();
    static TolmarTokens* create(QQmlEngine*, QJSEngine*);
    static int revision() { return revision_; }

Q_SIGNALS:
    void tokensChanged();

private:
    explicit TolmarTokens(QObject* parent = nullptr) : QObject(parent) {}

    static Mode qmlActive() { return _dark() ? Dark : Light; }
    static void setQmlActive(Mode m) {
        active = m == Dark ? harlix::Brightness::dark : harlix::Brightness::light;
    }
    static int qmlAccent() { return static_cast<int>(activeAccent); }
    static void setQmlAccent(int index);
    static int qmlPalette() { return static_cast<int>(darkPalette); }
    static void setQmlPalette(int index);
    static bool qmlSimple() { return simpleTheme; }
    static void setQmlSimple(bool on) { simpleTheme = on; }

    static int revision_;
};

}  // namespace harlix
