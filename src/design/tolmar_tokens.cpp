/*
 * Computes the interface colours from four static fields (brightness, accent, dark palette, simple
 * theme), choosing a literal for the look in force on each read. Many getters test the seller
 * palette first and leave the other looks to _pick4; others derive from another token, as
 * selectedFill does from accent. Writing a field changes what the next read returns but notifies
 * nobody, so _refreshTokenReaders has to follow: it raises the revision, emits tokensChanged for
 * bindings and then repaints items.
 */
#include "design/tolmar_tokens.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace harlix {

namespace {

QColor argb(QRgb v) { return QColor::fromRgba(v); }
const QColor kWhite = argb(0xFFFFFFFF);
const QColor kBlack = argb(0xFF000000);

// Marks every item with contents below `item` for a repaint: items that paint from the tokens
// in C++ have no binding to re-read them.
void repaintBelow(QQuickItem* item) {
    if (!item) return;
    // Qt allows update() just on items with ItemHasContents; plain containers are skipped here,
    // but their children are still visited below.
    if (item->flags() & QQuickItem::ItemHasContents) item->update();
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) repaintBelow(child);
}

}  // namespace

QColor withAlpha(QColor c, qreal a) {
    // Fractions outside the range are clamped first, so 1.4 gives an opaque colour and -0.2 a
    // fully transparent one.
    c.setAlphaF(static_cast<float>(std::clamp(a, 0.0, 1.0)));
    return c;
}

QColor compositeOver(const QColor& top, const QColor& bottom) {
    const double ta = top.alphaF();
    const double ba = bottom.alphaF();
    // White at alpha 0.5 over opaque black gives oa = 0.5 + 1.0 * 0.5 = 1.0 and each channel (1 *
    // 0.5 + 0) / 1.0 = 0.5, an opaque mid grey.
    const double oa = ta + ba * (1.0 - ta);
    // Two fully transparent colours leave nothing to weigh, and channel() would divide by zero.
    if (oa <= 0) return QColor(0, 0, 0, 0);
    auto channel = [&](double t, double b) { return (t * ta + b * ba * (1.0 - ta)) / oa; };
    QColor out;
    out.setRgbF(static_cast<float>(channel(top.redF(), bottom.redF())),
                static_cast<float>(channel(top.greenF(), bottom.greenF())),
                static_cast<float>(channel(top.blueF(), bottom.blueF())), static_cast<float>(oa));
    return out;
}

// These values hold until something writes the fields, so a token read early gets the classic dark
// look with the violet accent.
Brightness TolmarTokens::active = Brightness::dark;
AppAccent TolmarTokens::activeAccent = AppAccent::violet;
DarkPalette TolmarTokens::darkPalette = DarkPalette::classic;
bool TolmarTokens::simpleTheme = false;
int TolmarTokens::revision_ = 0;

AccentPair TolmarTokens::accentColors(AppAccent accent) {
    switch (accent) {
        // Violet leaves the switch for the return after it, which also serves a value outside the
        // enum.
        case AppAccent::violet:
            break;
        case AppAccent::blue:
            return {argb(0xFF3B82F6), argb(0xFF93C5FD)};
        case AppAccent::rose:
            return {argb(0xFFEC4899), argb(0xFFF9A8D4)};
        case AppAccent::amber:
            return {argb(0xFFF59E0B), argb(0xFFFBBF24)};
        case AppAccent::cyan:
            return {argb(0xFF06B6D4), argb(0xFF67E8F9)};
    }
    return {argb(0xFF7C3AED), argb(0xFFA78BFA)};
}

AccentPair TolmarTokens::accentColorsFor(AppAccent accent, DarkPalette palette) {
    // Violet is the one accent with its own pair in the seller palette; the others look the same
    // in each dark palette.
    if (palette == DarkPalette::seller && accent == AppAccent::violet)
        return {argb(0xFF8B6CF6), argb(0xFF9D83FF)};
    return accentColors(accent);
}

AccentPair TolmarTokens::swatchColors(AppAccent accent) {
    // Follows the look in force: violet's main colour is 8B6CF6 under the dark seller palette and
    // 7C3AED otherwise, including light mode with the seller palette still selected.
    return _sellerDark() ? accentColorsFor(accent, DarkPalette::seller) : accentColors(accent);
}

QColor TolmarTokens::accent() {
    // In light mode blue and rose take a darker main colour than their swatch (blue 2563EB instead
    // of 3B82F6). The other accents keep the swatch colour.
    if (!_dark()) {
        if (activeAccent == AppAccent::blue) return argb(0xFF2563EB);
        if (activeAccent == AppAccent::rose) return argb(0xFFDB2777);
    }
    return _pair();
}

QColor TolmarTokens::selectedFill() { return withAlpha(accent(), _dark() ? 0.26 : 0.14); }

QColor TolmarTokens::accentInk() {
    // Dark looks reuse the lighter half of the pair as ink; the light look needs its own dark
    // shades, listed below.
    if (_dark()) return accent2();
    switch (activeAccent) {
        case AppAccent::violet:
            break;
        case AppAccent::blue:
            return argb(0xFF1D4ED8);
        case AppAccent::rose:
            return argb(0xFFBE185D);
        case AppAccent::amber:
            return argb(0xFF92400E);
        case AppAccent::cyan:
            return argb(0xFF155E75);
    }
    return argb(0xFF7C3AED);
}

QColor TolmarTokens::onAccent() {
    // Dark text goes on the seller's lighter violet, and on amber and cyan in light and dark looks
    // alike. The remaining combinations get white.
    if (_sellerDark() && activeAccent == AppAccent::violet) return argb(0xFF14101F);
    if (activeAccent == AppAccent::amber || activeAccent == AppAccent::cyan) return argb(0xFF1B1233);
    return kWhite;
}

QColor TolmarTokens::background() {
    // The seller test has to come first: _pick4 knows nothing of that palette and would return the
    // plain or simple dark colour for it.
    if (_sellerDark()) return argb(0xFF111018);
    return _pick4(argb(0xFF201A3A), argb(0xFFECEAF3), argb(0xFF0A0A0C), argb(0xFF151E27));
}

QColor TolmarTokens::surface() {
    if (_sellerDark()) return argb(0xFF1B1925);
    return _pick4(argb(0xFF2A2248), kWhite, argb(0xFF17171A), argb(0xFF1D2733));
}

QColor TolmarTokens::surfaceLow() {
    if (_sellerDark()) return argb(0xFF16151E);
    return _pick4(argb(0xFF251E44), argb(0xFFE3E0EC), argb(0xFF111113), argb(0xFF18222C));
}

QColor TolmarTokens::elevated() {
    if (_sellerDark()) return argb(0xFF23212E);
    // Raised areas differ from surface() just in the two flat dark palettes; elsewhere both tokens
    // are the same colour.
    return _blueDark() ? argb(0xFF283543) : surface();
}

QColor TolmarTokens::textPrimary() {
    if (_sellerDark()) return argb(0xFFEFEDF7);
    return _pick4(argb(0xFFEDEAF7), argb(0xFF1B1233), argb(0xFFF2F2F4), argb(0xFFF5F7FA));
}

QColor TolmarTokens::textSecondary() {
    if (_sellerDark()) return argb(0xFFC4C0D4);
    return _pick4(argb(0xFFA99FC6), argb(0xFF574B73), argb(0xFFA6A6AD), argb(0xFF8FA1B3));
}

QColor TolmarTokens::textFaint() {
    if (_sellerDark()) return argb(0xFF8F8BA3);
    return _pick4(argb(0xFF8A82AD), argb(0xFF675A88), argb(0xFF8E8E98), argb(0xFF7D8FA1));
}

QColor TolmarTokens::hairline() {
    if (_sellerDark()) return argb(0xFF272433);
    // Passed for both the plain and the simple dark look. The hairline is translucent there and in
    // light mode, but opaque in the blue and seller palettes.
    const QColor faintWhite = withAlpha(kWhite, 0.08);
    return _pick4(faintWhite, withAlpha(kBlack, 0.09), faintWhite, argb(0xFF2B3846));
}

QColor TolmarTokens::glassFill() {
    // The blue and seller palettes replace the translucent fill with the opaque surface. With both
    // handled here, _pick3 is enough for the rest.
    if (flatDark()) return surface();
    return _pick3(withAlpha(kWhite, 0.09), withAlpha(kWhite, 0.70), withAlpha(kWhite, 0.09));
}

qreal TolmarTokens::specularTop() {
    if (_sellerDark()) return 0;
    return _pick4<qreal>(0.06, 0.55, 0.06, 0.06);
}

QColor TolmarTokens::goFill() {
    if (_sellerDark()) return argb(0xFF62D198);
    return _dark() ? argb(0xFF2BE0A8) : argb(0xFF059669);
}

QColor TolmarTokens::successTone() {
    if (_sellerDark()) return argb(0xFF62D198);
    return _dark() ? argb(0xFF2BE0A8) : argb(0xFF047857);
}

QColor TolmarTokens::pingGood() {
    if (_sellerDark()) return argb(0xFF62D198);
    return _dark() ? argb(0xFF2BE0A8) : argb(0xFF065F46);
}

QColor TolmarTokens::warningTone() {
    if (_sellerDark()) return argb(0xFFF0B457);
    return _dark() ? argb(0xFFF6C453) : argb(0xFF92400E);
}

QColor TolmarTokens::dangerTone() {
    if (_sellerDark()) return argb(0xFFFF7D7D);
    return _dark() ? argb(0xFFEF4444) : argb(0xFFB91C1C);
}

QColor TolmarTokens::pingBad() {
    if (_sellerDark()) return argb(0xFFFF8B8B);
    return _dark() ? argb(0xFFF87171) : argb(0xFFB91C1C);
}

void TolmarTokens::_refreshTokenReaders(QQuickItem* under) {
    // Raised before the signal, so a handler that reads revision() during tokensChanged already
    // sees the new number.
    ++revision_;
    Q_EMIT instance()->tokensChanged();
    // `under` narrows the repaint alone; the signal above has already reached the bindings of all
    // windows.
    if (under) {
        repaintBelow(under);
        return;
    }
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow* w : windows)
        if (auto* quick = qobject_cast<QQuickWindow*>(w)) repaintBelow(quick->contentItem());
}

QVariantList TolmarTokens::swatchColorsOf(int accentIndex) const {
    // An index out of range is clamped, not refused: -1 gives the first accent's swatch, and a too
    // large one the last.
    const int i = std::clamp(accentIndex, 0, static_cast<int>(kAppAccents.size()) - 1);
    const AccentPair pair = swatchColors(kAppAccents[static_cast<std::size_t>(i)]);
    return {pair.first, pair.second};
}

TolmarTokens* TolmarTokens::instance() {
    // Created on first use and never deleted, so the pointer stays valid for each engine that
    // asks, in whatever order the engines go away.
    static TolmarTokens* one = new TolmarTokens;
    return one;
}

TolmarTokens* TolmarTokens::create(QQmlEngine*, QJSEngine*) {
    TolmarTokens* one = instance();
    // Shared by every engine of the process and never theirs to delete.
    QJSEngine::setObjectOwnership(one, QJSEngine::CppOwnership);
    return one;
}

void TolmarTokens::setQmlAccent(int index) {
    // An index out of range leaves the accent as it was. No signal is sent here, so QML has to
    // call refresh() for its bindings to follow. The getter returns the enum's number, so a round
    // trip needs the list in enum order.
    if (index >= 0 && index < static_cast<int>(kAppAccents.size()))
        activeAccent = kAppAccents[static_cast<std::size_t>(index)];
}

void TolmarTokens::setQmlPalette(int index) {
    // Same contract as setQmlAccent: a bad index is ignored and the change stays unannounced until
    // a refresh.
    if (index >= 0 && index < static_cast<int>(kDarkPalettes.size()))
        darkPalette = kDarkPalettes[static_cast<std::size_t>(index)];
}

}  // namespace harlix
