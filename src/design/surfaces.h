#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>

#include "design/tolmar_tokens.h"

namespace harlix {

// Colour rules of the app background; the look is read from TolmarTokens on each call.
class AuroraBackground {
public:
    static QColor topColor(Brightness brightness, bool simple);
    static QColor bottomColor(Brightness brightness, bool simple);
    // The accent gradient and glow are drawn only in the classic dark look without the simple theme.
    static bool drawsGlow(Brightness brightness, bool simple);
};

// Colour rules of the glass card.
class GlassCardColors {
public:
    // The card's base: `fill` (glassFill when invalid), blended onto the page background when
    // glass is reduced, so it looks as the translucent fill would over the plain page.
    static QColor base(const QColor& fill, bool reduce);
    // The top of the card's sheen gradient over `base`.
    static QColor sheenTop(const QColor& base);
};

// The glass settings inherited by everything below the item that carries them: set
// `GlassConfig.reduce: true` on an item, and `GlassConfig.reduceOf(item)` of anything below it
// answers true. A change is never announced to readers (the root always sets the same flag).
// `GlassConfig.backdrop` names the item that lies behind the cards below (the page background),
// which a blurring card samples; each setting is inherited on its own.
class GlassConfig : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(harlix::GlassConfig)
    QML_UNCREATABLE("GlassConfig is attached to an item")
    Q_PROPERTY(bool reduce READ reduce WRITE setReduce)
    Q_PROPERTY(QQuickItem* backdrop READ backdrop WRITE setBackdrop)
public:
    explicit GlassConfig(QObject* owner) : QObject(owner) {}
    bool reduce() const { return reduce_; }
    bool reduceSet() const { return reduceSet_; }
    void setReduce(bool on) {
        reduce_ = on;
        reduceSet_ = true;
    }
    QQuickItem* backdrop() const { return backdrop_; }
    void setBackdrop(QQuickItem* item) { backdrop_ = item; }
    // The flag of the nearest carrier above `item` (the item itself included); false without one.
    // Inside a popup, the window's own carrier when none lies above.
    static bool reduceOf(const QQuickItem* item);
    // The backdrop of the nearest carrier above `item` that names one; null without one.
    static QQuickItem* backdropOf(const QQuickItem* item);
    static GlassConfig* qmlAttachedProperties(QObject* owner) { return new GlassConfig(owner); }

private:
    bool reduce_ = false;
    bool reduceSet_ = false;
    QPointer<QQuickItem> backdrop_;
};

// The colour rules of this file and of the theme for QML. Every answer reads the tokens, so a
// binding passes TolmarTokens.revision to follow a change of look.
class TolmarSurfaces : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Surfaces)
    QML_SINGLETON

    // The application's direction, for popups and toasts, which lie outside the mirrored tree.
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY rightToLeftChanged)

public:
    explicit TolmarSurfaces(QObject* parent = nullptr);
    bool rightToLeft() const;

    Q_INVOKABLE QColor auroraTop(bool dark, bool simple, int revision = 0) const;
    Q_INVOKABLE QColor auroraBottom(bool dark, bool simple, int revision = 0) const;
    Q_INVOKABLE bool auroraGlow(bool dark, bool simple, int revision = 0) const;
    Q_INVOKABLE QColor cardBase(const QColor& fill, bool reduce, int revision = 0) const;
    Q_INVOKABLE QColor cardSheenTop(const QColor& base, int revision = 0) const {
        Q_UNUSED(revision)
        return GlassCardColors::sheenTop(base);
    }
    // `window` and `parent` are the item's own, passed so that a binding looks again when the
    // item is placed or enters a window.
    Q_INVOKABLE bool reduceOf(QQuickItem* item, QObject* window = nullptr, QObject* parent = nullptr) const {
        Q_UNUSED(window)
        Q_UNUSED(parent)
        return GlassConfig::reduceOf(item);
    }
    Q_INVOKABLE QQuickItem* backdropOf(QQuickItem* item, QObject* window = nullptr,
                                       QObject* parent = nullptr) const {
        Q_UNUSED(window)
        Q_UNUSED(parent)
        return GlassConfig::backdropOf(item);
    }
    Q_INVOKABLE QColor withAlpha(const QColor& c, qreal a) const { return harlix::withAlpha(c, a); }
    // The cubic ease-out of t, for values animated linearly and eased where they are read.
    Q_INVOKABLE qreal easeOut(qreal t) const;
    // The item toasts are laid in: above every route, sheet and dialog of the item's window;
    // null for an item that is in no window.
    Q_INVOKABLE QQuickItem* rootOverlayOf(QQuickItem* item) const;
    // The text of `key` in the locale named `locale` (a locale name such as "fa_IR").
    Q_INVOKABLE QString tr(const QString& key, const QString& locale) const;

Q_SIGNALS:
    void rightToLeftChanged();
};

// The app background drawn once under every route: in the classic dark look a vertical gradient
// through the aurora colours with a faint glow of the lighter accent near the top, in every
// other look the plain page background.
class AuroraBackgroundItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(AuroraBackground)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(bool simple READ simple WRITE setSimple NOTIFY changed)

public:
    explicit AuroraBackgroundItem(QQuickItem* parent = nullptr);
    bool dark() const { return dark_; }
    void setDark(bool v);
    bool simple() const { return simple_; }
    void setSimple(bool v);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    bool dark_ = true;
    bool simple_ = false;
};

}  // namespace harlix
