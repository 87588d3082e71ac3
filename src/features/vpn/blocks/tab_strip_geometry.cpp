/*
 * Computes where the pills, the sliding capsule and the scroll offset of a tab strip lie, without
 * keeping state. labelFont() and labelWidths() feed measure(), whose TabStripLayout the capsule,
 * scroll and index functions then read. Positions run from the start edge, before any mirroring.
 */
#include "features/vpn/blocks/tab_strip_geometry.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace harlix {

QFont TabStripGeometry::labelFont(const QFont& body, double textScale, bool boldText) {
    QFont f = body;
    // At least 1, since Qt rejects a pixel size of 0 or less; a scale of 1.3 gives 18.
    f.setPixelSize(std::max(1, int(std::lround(14 * textScale))));
    f.setWeight(boldText ? QFont::Bold : QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.05);
    return f;
}

std::vector<double> TabStripGeometry::labelWidths(const QStringList& labels, const QFont& font) {
    const QFontMetricsF metrics(font);
    std::vector<double> out;
    out.reserve(size_t(labels.size()));
    for (const QString& label : labels) out.push_back(std::ceil(metrics.horizontalAdvance(label)));
    return out;
}

TabStripLayout TabStripGeometry::measure(const std::vector<double>& labelWidths,
                                         const std::vector<std::optional<double>>& leads,
                                         double windowWidth) {
    TabStripLayout out;
    // A 400 wide window caps a pill at 248; under about 258 the floor of 160 takes over.
    const double cap = std::max(0.62 * windowWidth, 160.0);
    double start = 12;
    for (size_t i = 0; i < labelWidths.size(); ++i) {
        // A label of 50 with a lead of 16 makes 50 + 28 + 21 = 99, and the next pill starts at 12
        // + 99 + 6 = 117.
        const double lead = i < leads.size() && leads[i] ? *leads[i] + 5 : 0;
        const double w = std::min(labelWidths[i] + 28 + lead, cap);
        out.widths.push_back(w);
        out.starts.push_back(start);
        start += w + 6;
    }
    out.content = out.widths.empty() ? 0 : out.starts.back() + out.widths.back() + 12;
    return out;
}

bool TabStripGeometry::leadWidthsEqual(const std::vector<std::optional<double>>& a,
                                       const std::vector<std::optional<double>>& b) {
    // Mirrors the lead term in measure(): a missing entry equals an empty one, so lists of
    // different length can match, while a lead of width 0 still counts 5.
    const auto width = [](const std::vector<std::optional<double>>& l, size_t i) {
        return i < l.size() && l[i] ? *l[i] + 5 : 0.0;
    };
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (width(a, i) != width(b, i)) return false;
    }
    return true;
}

TabCapsule TabStripGeometry::capsule(const TabStripLayout& layout, double v) {
    const int n = int(layout.widths.size());
    if (n == 0) return {};
    const int i = std::clamp(int(std::floor(v)), 0, n - 1);
    // On the last pill j equals i, so the capsule stays put for values past the end.
    const int j = std::clamp(i + 1, 0, n - 1);
    const double f = std::clamp(v - i, 0.0, 1.0);
    const auto right = [&](int k) { return layout.starts[size_t(k)] + layout.widths[size_t(k)]; };
    const double li = layout.starts[size_t(i)], lj = layout.starts[size_t(j)];
    // Halfway between pills the left edge has gone a quarter of its way and the right edge three
    // quarters, so the capsule stretches, then fits the pill again at f = 1.
    return {li + (lj - li) * f * f, right(i) + (right(j) - right(i)) * (1 - (1 - f) * (1 - f))};
}

double TabStripGeometry::labelT(double v, int k) { return std::clamp(1 - std::abs(v - k), 0.0, 1.0); }

std::optional<double> TabStripGeometry::ensureTarget(const TabStripLayout& layout, int index,
                                                     double viewport) {
    if (index < 0 || size_t(index) >= layout.widths.size()) return std::nullopt;
    // A strip narrower than the viewport gets 0 here, which pins the target to 0.
    const double maxExtent = std::max(layout.content - viewport, 0.0);
    const double target = layout.starts[size_t(index)] + layout.widths[size_t(index)] / 2 - viewport / 2;
    return std::clamp(target, 0.0, maxExtent);
}

int TabStripGeometry::nearestIndex(const TabStripLayout& layout, double v) {
    const int n = int(layout.widths.size());
    return n == 0 ? 0 : std::clamp(int(std::lround(v)), 0, n - 1);
}

bool TabStripGeometry::reselects(int tapped, int index, bool indexChanging, double v) {
    // The value must also have settled: a tap during the slide to this pill is no reselect.
    return tapped == index && !indexChanging && std::abs(v - tapped) < 0.01;
}

// The guard keeps the fraction below one half, so the stops stay in order: 64 wide gives 0, 0.25,
// 0.75, 1.
double TabStripGeometry::fadeFraction(double width) { return width > 32 ? 16 / width : 0; }

std::array<double, 4> TabStripGeometry::fadeStops(double width) {
    const double f = fadeFraction(width);
    return {0, f, 1 - f, 1};
}

}  // namespace harlix
