#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace harlix {

// The pill strip's measured layout: pill widths and starts along the strip and the content width
// (12 of margin at both ends, 6 between pills).
struct TabStripLayout {
    std::vector<double> widths;
    std::vector<double> starts;
    double content = 0;
    bool operator==(const TabStripLayout&) const = default;
};

struct TabCapsule {
    double left = 0;
    double right = 0;
};

// The strip's geometry, pure, so that the view, its tests and the tool compute the same.
class TabStripGeometry {
public:
    static constexpr double kHeight = 42;
    static constexpr double kPillTop = 3;
    static constexpr double kPillHeight = 36;

    // The label font: the body font at 14 px (by the text scale), weight 600 (700 for bold text),
    // letter spacing 0.05.
    static QFont labelFont(const QFont& body, double textScale, bool boldText);
    // Each label on one line, raised to the next whole number.
    static std::vector<double> labelWidths(const QStringList& labels, const QFont& font);
    // `leads`: the lead marks' widths, position by position; missing or none for no lead.
    static TabStripLayout measure(const std::vector<double>& labelWidths,
                                  const std::vector<std::optional<double>>& leads, double windowWidth);
    static bool leadWidthsEqual(const std::vector<std::optional<double>>& a,
                                const std::vector<std::optional<double>>& b);

    // The capsule at the controller's continuous value `v`, in strip coordinates before mirroring:
    // the trailing edge leads, the leading edge follows.
    static TabCapsule capsule(const TabStripLayout& layout, double v);
    // A box at x of width w in a strip `total` wide, mirrored in right-to-left text.
    static double physX(double x, double w, double total, bool rtl) { return rtl ? total - x - w : x; }
    // How far pill k's label colour is from secondary (0) to primary (1).
    static double labelT(double v, int k);
    // The scroll offset that centres pill `index`; none without pills or outside them.
    static std::optional<double> ensureTarget(const TabStripLayout& layout, int index, double viewport);
    // The pill to scroll into view while the value moves: v to the nearest whole number.
    static int nearestIndex(const TabStripLayout& layout, double v);
    // A tap on the pill of `index` while settled reselects it; any other tap moves there.
    static bool reselects(int tapped, int index, bool indexChanging, double v);
    // The ends fade over 16 px: how far in, as a part of the strip's width, the mask turns opaque.
    // A strip of 32 px or less is too narrow to fade.
    static double fadeFraction(double width);
    // The mask's gradient stops, transparent, opaque, opaque, transparent. Both ends fade alike, so
    // a mirrored strip takes the same.
    static std::array<double, 4> fadeStops(double width);
};

}  // namespace harlix
