/*
 * Turns labels, lead widths, font settings and window width into a measured pill layout, and
 * answers from it where pills and capsule sit. Setters of measuring inputs store the value, raise
 * inputsChanged and then run _measure, which replaces layout_. Direction, value and index leave
 * that layout alone, because mirroring and the capsule are worked out when they are read. A setter
 * given an equal value raises no signal.
 */
#include "features/vpn/blocks/tab_strip_state.h"

#include <algorithm>

namespace harlix {

TolmarTabStripState::TolmarTabStripState(QObject* parent) : QObject(parent) {}

void TolmarTabStripState::setLabels(const QStringList& labels) {
    if (labels == labels_) return;
    labels_ = labels;
    // Raised before _measure, so a slot run from here still reads the old layout: going from three
    // labels to four, measured() is false while layout_ holds three widths.
    Q_EMIT inputsChanged();
    _measure();
}

QVariantList TolmarTabStripState::leadWidths() const {
    QVariantList out;
    for (const std::optional<double>& w : leads_) out.append(w ? QVariant(*w) : QVariant());
    return out;
}

void TolmarTabStripState::setLeadWidths(const QVariantList& widths) {
    std::vector<std::optional<double>> leads;
    for (const QVariant& w : widths) {
        bool ok = false;
        const double d = w.toDouble(&ok);
        // Null or non-numeric entries become empty but keep their place: [16, null, 8] gives 16,
        // none, 8.
        leads.push_back(ok && !w.isNull() ? std::optional<double>(d) : std::nullopt);
    }
    // A lead's mark may change without its width: nothing to measure then.
    const bool same = TabStripGeometry::leadWidthsEqual(leads, leads_);
    leads_ = std::move(leads);
    if (same) return;
    Q_EMIT inputsChanged();
    _measure();
}

void TolmarTabStripState::setFont(const QFont& font) {
    if (font == font_) return;
    font_ = font;
    Q_EMIT inputsChanged();
    _measure();
}

void TolmarTabStripState::setTextScale(double scale) {
    if (scale == textScale_) return;
    textScale_ = scale;
    Q_EMIT inputsChanged();
    _measure();
}

void TolmarTabStripState::setBoldText(bool bold) {
    if (bold == boldText_) return;
    boldText_ = bold;
    Q_EMIT inputsChanged();
    _measure();
}

void TolmarTabStripState::setWindowWidth(double width) {
    if (width == windowWidth_) return;
    windowWidth_ = width;
    Q_EMIT inputsChanged();
    _measure();
}

void TolmarTabStripState::setRtl(bool rtl) {
    if (rtl == rtl_) return;
    rtl_ = rtl;
    Q_EMIT inputsChanged();
    // capsuleX depends on rtl_ and notifies through valueChanged; the measured widths do not
    // change.
    Q_EMIT valueChanged();
}

void TolmarTabStripState::setValue(double v) {
    if (v == value_) return;
    value_ = v;
    // Must run before the signal, since shownIndex is also read on valueChanged.
    _follow();
    Q_EMIT valueChanged();
}

void TolmarTabStripState::setIndex(int index) {
    if (index == index_) return;
    index_ = index;
    Q_EMIT valueChanged();
}

void TolmarTabStripState::setStripWidth(double width) {
    if (width == stripWidth_) return;
    stripWidth_ = width;
    Q_EMIT stripWidthChanged();
}

QList<double> TolmarTabStripState::fadeStops() const {
    const std::array<double, 4> stops = TabStripGeometry::fadeStops(stripWidth_);
    return {stops.begin(), stops.end()};
}

void TolmarTabStripState::_measure() {
    const QFont f = TabStripGeometry::labelFont(font_, textScale_, boldText_);
    layout_ = TabStripGeometry::measure(TabStripGeometry::labelWidths(labels_, f), leads_, windowWidth_);
    measured_ = true;
    ++measures_;
    // The inner max keeps the upper bound at 0 for an empty strip, as std::clamp needs low <=
    // high. With three pills, index 5 becomes 2.
    shownIndex_ = std::clamp(index_, 0, std::max(0, int(layout_.widths.size()) - 1));
    Q_EMIT layoutChanged();
    // The capsule and shownIndex come from the new layout but notify through this signal.
    Q_EMIT valueChanged();
}

void TolmarTabStripState::_follow() {
    // The strip starts towards the next pill as soon as a swipe passes half way.
    const int nearest = TabStripGeometry::nearestIndex(layout_, value_);
    if (nearest != shownIndex_) shownIndex_ = nearest;
}

double TolmarTabStripState::capsuleX() const {
    const TabCapsule c = TabStripGeometry::capsule(layout_, value_);
    return TabStripGeometry::physX(c.left, c.right - c.left, layout_.content, rtl_);
}

double TolmarTabStripState::capsuleWidth() const {
    const TabCapsule c = TabStripGeometry::capsule(layout_, value_);
    return c.right - c.left;
}

double TolmarTabStripState::pillX(int k) const {
    // Out of range gives 0, which also covers a strip without pills.
    if (k < 0 || size_t(k) >= layout_.widths.size()) return 0;
    return TabStripGeometry::physX(layout_.starts[size_t(k)], layout_.widths[size_t(k)], layout_.content,
                                   rtl_);
}

double TolmarTabStripState::pillWidth(int k) const {
    if (k < 0 || size_t(k) >= layout_.widths.size()) return 0;
    return layout_.widths[size_t(k)];
}

double TolmarTabStripState::scrollTarget(double viewport) const {
    const std::optional<double> t = TabStripGeometry::ensureTarget(layout_, shownIndex_, viewport);
    if (!t) return -1;
    const double maxExtent = std::max(layout_.content - viewport, 0.0);
    // Mirrors the offset: content 500 in a viewport of 300 can scroll 200, so a target of 50
    // becomes 150.
    return rtl_ ? maxExtent - *t : *t;
}

}  // namespace harlix
