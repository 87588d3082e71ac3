/*
 * Paints the aurora background, computes card colours and finds the glass settings that apply to
 * an item. The painted item and the functions QML calls go through the same static colour code, so
 * both follow one decision about the glow. Settings are looked up from the item through its
 * ancestors, with a search of the window's tree as the fallback for popups. Token colours are read
 * on each call, so a result is current only until the tokens change.
 */
#include "design/surfaces.h"

#include <QtQml/qqml.h>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>

#include <algorithm>
#include <vector>

#include "core/l10n/strings.h"
#include "design/theme_transitions.h"

namespace harlix {

namespace {
Brightness brightnessOf(bool dark) { return dark ? Brightness::dark : Brightness::light; }
}  // namespace

// When this is false, topColor and bottomColor both give the plain background, and paint() takes
// its flat branch.
bool AuroraBackground::drawsGlow(Brightness brightness, bool simple) {
    return !simple && !TolmarTokens::flatDark() && brightness == Brightness::dark;
}

QColor AuroraBackground::topColor(Brightness brightness, bool simple) {
    const QColor bg = TolmarTokens::background();
    if (!drawsGlow(brightness, simple)) return bg;
    return compositeOver(withAlpha(TolmarTokens::accent(), 0.2), bg);
}

QColor AuroraBackground::bottomColor(Brightness brightness, bool simple) {
    const QColor bg = TolmarTokens::background();
    if (!drawsGlow(brightness, simple)) return bg;
    return compositeOver(withAlpha(Qt::black, 0.26), bg);
}

// An invalid `fill` means none was given, and the glass token stands in. With `reduce` the colour
// is flattened over the background token instead of keeping its own alpha.
QColor GlassCardColors::base(const QColor& fill, bool reduce) {
    const QColor b = fill.isValid() ? fill : TolmarTokens::glassFill();
    return reduce ? compositeOver(b, TolmarTokens::background()) : b;
}

// The white's alpha is the token scaled down: a specularTop of 0.5 gives 0.09.
QColor GlassCardColors::sheenTop(const QColor& base) {
    return compositeOver(withAlpha(Qt::white, TolmarTokens::specularTop() * 0.18), base);
}

namespace {

GlassConfig* carrierOn(const QQuickItem* item) {
    // Passing false keeps the lookup from creating an attached object on every item it visits.
    return qobject_cast<GlassConfig*>(
        qmlAttachedPropertiesObject<GlassConfig>(const_cast<QQuickItem*>(item), false));
}

// Goes by class name, so the overlay's own type is not needed here.
bool isOverlay(const QQuickItem* item) { return item->inherits("QQuickOverlay"); }

// Popups lie in the window's overlay, beside the routes rather than below them: they take the
// settings the window's own tree carries, the carrier nearest its top (found breadth first).
template <typename Wanted>
const GlassConfig* windowCarrier(const QQuickItem* item, Wanted wanted) {
    QQuickWindow* window = item->window();
    if (!window) return nullptr;
    std::vector<const QQuickItem*> level{window->contentItem()};
    // The content item is depth 0, so a carrier more than seven levels below it is not found.
    for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
        std::vector<const QQuickItem*> next;
        for (const QQuickItem* at : level) {
            if (const GlassConfig* config = carrierOn(at); config && wanted(*config)) return config;
            for (const QQuickItem* child : at->childItems())
                if (!isOverlay(child)) next.push_back(child);
        }
        level = std::move(next);
    }
    return nullptr;
}

// The nearest carrier wins, starting with the item itself. `wanted` passes over carriers that
// leave the value unset, so an inner one with only a backdrop does not hide an outer one's reduce
// setting. The window search runs only if the climb met an overlay; otherwise the result is null.
template <typename Wanted>
const GlassConfig* carrierFor(const QQuickItem* item, Wanted wanted) {
    bool inOverlay = false;
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (const GlassConfig* config = carrierOn(at); config && wanted(*config)) return config;
        inOverlay = inOverlay || isOverlay(at);
    }
    return inOverlay ? windowCarrier(item, wanted) : nullptr;
}

}  // namespace

bool GlassConfig::reduceOf(const QQuickItem* item) {
    const GlassConfig* config = carrierFor(item, [](const GlassConfig& c) { return c.reduceSet(); });
    return config && config->reduce();
}

QQuickItem* GlassConfig::backdropOf(const QQuickItem* item) {
    const GlassConfig* config =
        carrierFor(item, [](const GlassConfig& c) { return c.backdrop() != nullptr; });
    return config ? config->backdrop() : nullptr;
}

// The unnamed int has no effect on the result, but a QML binding that passes a changing property
// there is evaluated again when it changes.
QColor TolmarSurfaces::auroraTop(bool dark, bool simple, int) const {
    return AuroraBackground::topColor(brightnessOf(dark), simple);
}

QColor TolmarSurfaces::auroraBottom(bool dark, bool simple, int) const {
    return AuroraBackground::bottomColor(brightnessOf(dark), simple);
}

bool TolmarSurfaces::auroraGlow(bool dark, bool simple, int) const {
    return AuroraBackground::drawsGlow(brightnessOf(dark), simple);
}

TolmarSurfaces::TolmarSurfaces(QObject* parent) : QObject(parent) {
    // The application object must exist before this one, or no connection is made and
    // rightToLeftChanged is not raised from here.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::layoutDirectionChanged, this, &TolmarSurfaces::rightToLeftChanged);
}

bool TolmarSurfaces::rightToLeft() const { return QGuiApplication::layoutDirection() == Qt::RightToLeft; }

QColor TolmarSurfaces::cardBase(const QColor& fill, bool reduce, int) const {
    return GlassCardColors::base(fill, reduce);
}

qreal TolmarSurfaces::easeOut(qreal t) const {
    // The curve is built once and reused. Progress is clamped first, so 1.3 eases as 1.0.
    static const QEasingCurve ease = cubicEaseOut();
    return ease.valueForProgress(std::clamp(t, 0.0, 1.0));
}

QQuickItem* TolmarSurfaces::rootOverlayOf(QQuickItem* item) const {
    return item && item->window() ? item->window()->contentItem() : nullptr;
}

QString TolmarSurfaces::tr(const QString& key, const QString& locale) const {
    return L10nX(QLocale(locale)).tr(key);
}

AuroraBackgroundItem::AuroraBackgroundItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // Opaque painting requires paint() to cover the whole item; both of its branches start by
    // filling all of `area`.
    setOpaquePainting(true);
}

void AuroraBackgroundItem::setDark(bool v) {
    if (dark_ == v) return;
    dark_ = v;
    update();
    Q_EMIT changed();
}

void AuroraBackgroundItem::setSimple(bool v) {
    if (simple_ == v) return;
    simple_ = v;
    update();
    Q_EMIT changed();
}

void AuroraBackgroundItem::paint(QPainter* painter) {
    const QRectF area = boundingRect();
    const Brightness b = brightnessOf(dark_);
    if (!AuroraBackground::drawsGlow(b, simple_)) {
        painter->fillRect(area, TolmarTokens::background());
        return;
    }
    QLinearGradient vertical(area.topLeft(), area.bottomLeft());
    vertical.setColorAt(0.0, AuroraBackground::topColor(b, simple_));
    vertical.setColorAt(0.5, TolmarTokens::background());
    vertical.setColorAt(1.0, AuroraBackground::bottomColor(b, simple_));
    // Goes down before the glow, which is blended on top of it.
    painter->fillRect(area, vertical);
    // Centred at (0, -0.85) in alignment coordinates, radius 1.1 of the shorter side.
    const QPointF centre(area.center().x(), area.top() + area.height() * (1.0 - 0.85) / 2.0);
    // For an area of 1000 by 600 at the origin, the centre is (500, 45) and the radius 660, so the
    // glow has faded out 363 from the centre, at the 0.55 stop.
    QRadialGradient glow(centre, 1.1 * std::min(area.width(), area.height()));
    const QColor lighter = TolmarTokens::accent2();
    glow.setColorAt(0.0, withAlpha(lighter, 0.1));
    glow.setColorAt(0.55, withAlpha(lighter, 0.0));
    glow.setColorAt(1.0, withAlpha(lighter, 0.0));
    painter->fillRect(area, glow);
}

}  // namespace harlix
