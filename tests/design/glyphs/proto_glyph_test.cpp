// Protocol glyphs painted at 160 px against the drawings of their design coordinates, rendered
// from SVG by rsvg-convert; the labels that pick them; and the item's repaints in a real scene.
#include <QImage>
#include <QPainter>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "design/glyphs/proto_glyph.h"
#include "design/glyphs/proto_glyph_kind.h"
#include "design/glyphs/proto_glyph_painter.h"
#include "support/gui_app.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

// Paints glyph kinds into transparent pictures and compares their alpha with reference pictures
// that rsvg-convert draws from the SVG fixtures of the same names. Two measures decide a match:
// apart() weighs the whole area, strayPixels() finds local shifts, and expectSameDrawing() asks
// for both. The scene test uses the same check after inkOf() has turned a grabbed frame back into
// coverage. References are rendered on first use and shared by the tests of the process. The label
// table and the repaint rule are checked without painting.
constexpr int kSide = 160;
// The tests of matching and of colour loop over this list, so a kind left out of it is neither
// painted nor used as a wrong drawing there.
const ProtoGlyphKind kAllKinds[] = {
    ProtoGlyphKind::core,       ProtoGlyphKind::quic,     ProtoGlyphKind::key,
    ProtoGlyphKind::amneziaKey, ProtoGlyphKind::shield,   ProtoGlyphKind::globe,
    ProtoGlyphKind::plug,       ProtoGlyphKind::terminal, ProtoGlyphKind::braces};

// The name also picks the fixture's file, so it has to equal the SVG's base name; elsewhere it
// makes failure messages readable.
std::string nameOf(ProtoGlyphKind kind) { return protoGlyphKindName(kind).toStdString(); }

// The fixture tests/fixtures/glyphs/<kind>.svg drawn by rsvg-convert at kSide x kSide.
class References {
public:
    // Renders a kind once and answers later calls from the map. The reference handed out stays
    // valid while other kinds are added, because std::map doesn't move its elements. The checks
    // are EXPECT since ASSERT needs a void function; after a failed run the null image is stored
    // too, so the program isn't started again for that kind.
    const QImage& of(ProtoGlyphKind kind) {
        auto found = images_.find(kind);
        if (found != images_.end()) return found->second;
        const std::string out = (dir_ / (nameOf(kind) + ".png")).string();
        const test::RunResult r =
            test::runProgram({"rsvg-convert", "-w", std::to_string(kSide), "-h", std::to_string(kSide), "-o",
                              out, test::fixture("glyphs/" + nameOf(kind) + ".svg").string()});
        EXPECT_EQ(r.code, 0) << r.errors;
        QImage image(QString::fromStdString(out));
        EXPECT_FALSE(image.isNull()) << out;
        return images_[kind] = image.convertToFormat(QImage::Format_ARGB32);
    }

private:
    test::TempDir dir_{"glyph-svg"};
    std::map<ProtoGlyphKind, QImage> images_;
};

References& references() {
    // Built on the first call and kept until the process ends, so a test run that compares no
    // drawing starts no rsvg-convert.
    static References refs;
    return refs;
}

QImage painted(ProtoGlyphKind kind, QSize area, QColor color = Qt::black) {
    QImage image(area, QImage::Format_ARGB32);
    // A QImage made from a size holds uninitialised pixels; without this fill, leftover memory
    // would count as coverage.
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    _ProtoGlyphPainter(kind, color).paint(canvas, QSizeF(area));
    return image;
}

// How far two drawings' coverages are apart: the summed difference of their alphas over their
// summed union, 0 for the same drawing and 1 for drawings that share no pixel.
double apart(const QImage& a, const QImage& b, QPoint offsetInA = {}) {
    double difference = 0;
    double unionSum = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            // The loops run over b, so a must reach at least offsetInA plus b's size, and whatever
            // a holds outside that square isn't looked at. Alphas 200 and 100 add 100 to the
            // difference and 200 to the union; a whole picture of such pixels is 0.5 apart.
            const int alphaA = qAlpha(a.pixel(x + offsetInA.x(), y + offsetInA.y()));
            const int alphaB = qAlpha(b.pixel(x, y));
            difference += std::abs(alphaA - alphaB);
            unionSum += std::max(alphaA, alphaB);
        }
    // Two blank pictures count as the same drawing, and the division by zero is avoided.
    return unionSum == 0 ? 0 : difference / unionSum;
}

// Pixels of `a` that no pixel of `b` within one pixel comes close to: two renderers' anti-aliasing
// differs along every edge by less than that, while a shape a fifth of a unit off (2 px) leaves
// a band of them.
int strayPixels(const QImage& a, const QImage& b, QPoint offsetInA = {}) {
    int stray = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            // A fully covered pixel (255) is near if a neighbour in b has an alpha of 159 or more,
            // an empty one if a neighbour has 96 or less. Both surplus ink in a and ink missing
            // from it can therefore be counted, the latter as empty pixels with only strong ink
            // around them.
            const int alpha = qAlpha(a.pixel(x + offsetInA.x(), y + offsetInA.y()));
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    if (b.valid(x + dx, y + dy))
                        near = std::abs(alpha - qAlpha(b.pixel(x + dx, y + dy))) <= 96;
            if (!near) ++stray;
        }
    return stray;
}

// The gap between the two limits is deliberate slack that no comparison may land in: a distance of
// 0.2 fails as the same drawing and as another one.
constexpr double kSameDrawing = 0.06;
constexpr double kOtherDrawing = 0.35;
constexpr int kStrayAllowed = 2;

// Both measures are needed: a thin part that sits slightly off adds little to the summed distance
// but leaves stray pixels. The offset is where the glyph's square starts in the image; the
// reference itself is kSide x kSide.
void expectSameDrawing(const QImage& image, ProtoGlyphKind kind, QPoint offset = {}) {
    const double distance = apart(image, references().of(kind), offset);
    EXPECT_LT(distance, kSameDrawing) << nameOf(kind) << " is " << distance << " apart from its drawing";
    const int stray = strayPixels(image, references().of(kind), offset);
    EXPECT_LE(stray, kStrayAllowed) << nameOf(kind) << " has " << stray << " pixels off its drawing";
}

TEST(ProtoGlyphPainter, EachGlyphMatchesItsOwnDrawingAndNoOther) {
    for (const ProtoGlyphKind kind : kAllKinds) {
        const QImage glyph = painted(kind, {kSide, kSide});
        expectSameDrawing(glyph, kind);
        // Each ordered pair is compared, 9 x 8 = 72 in all, so two kinds that paint nearly the
        // same shape fail here even if both are close to their own fixtures.
        for (const ProtoGlyphKind other : kAllKinds) {
            if (other == kind) continue;
            const double distance = apart(glyph, references().of(other));
            EXPECT_GT(distance, kOtherDrawing)
                << nameOf(kind) << " is only " << distance << " apart from " << nameOf(other) << "'s drawing";
        }
    }
}

TEST(ProtoGlyphPainter, NonSquareAreaScalesToTheShorterSideAndCentres) {
    struct Case {
        const char* name;
        QSize area;
        QPoint square;  // where the glyph's square starts
    };
    // The side is the shorter one, 160, and the rest is halved: (240 - 160) / 2 = 40 from the left
    // in the wide area, (280 - 160) / 2 = 60 from the top in the tall one.
    const Case cases[] = {
        {"wide", {kSide + 80, kSide}, {40, 0}},
        {"tall", {kSide, kSide + 120}, {0, 60}},
    };
    for (const Case& c : cases) {
        for (const ProtoGlyphKind kind : {ProtoGlyphKind::amneziaKey, ProtoGlyphKind::terminal}) {
            SCOPED_TRACE(std::string(c.name) + " " + nameOf(kind));
            const QImage glyph = painted(kind, c.area);
            expectSameDrawing(glyph, kind, c.square);
            // expectSameDrawing() reads only the square, so ink beside it has to be counted here.
            // Not even a faint anti-aliased pixel may spill over.
            int outside = 0;
            const QRect square(c.square, QSize(kSide, kSide));
            for (int y = 0; y < glyph.height(); ++y)
                for (int x = 0; x < glyph.width(); ++x)
                    if (!square.contains(x, y) && qAlpha(glyph.pixel(x, y)) != 0) ++outside;
            EXPECT_EQ(outside, 0) << "pixels painted outside the centred square";
        }
    }
}

TEST(ProtoGlyphPainter, PaintsInTheGivenColourOnly) {
    struct Case {
        const char* name;
        QColor color;
    };
    // Shapes are drawn one by one, so where a translucent glyph's strokes cross they add up.
    const Case cases[] = {
        {"opaque accent", QColor::fromRgba(0xFF7C3AED)},
        {"translucent accent", QColor::fromRgba(0x807C3AED)},
    };
    for (const Case& c : cases) {
        for (const ProtoGlyphKind kind : kAllKinds) {
            SCOPED_TRACE(std::string(c.name) + " " + nameOf(kind));
            const QImage glyph = painted(kind, {kSide, kSide}, c.color);
            // Without this maximum a blank picture would pass, since it has no pixel of a wrong
            // colour.
            int strongest = 0;
            int offColour = 0;
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    // Only pixels with at least half the colour's alpha are judged, from 127 for
                    // the opaque case and from 64 for alpha 0x80. Fainter ones keep too few steps
                    // per channel to give the colour back within 3.
                    const QColor pixel = glyph.pixelColor(x, y);
                    strongest = std::max(strongest, pixel.alpha());
                    // Unpremultiplied colour of well covered pixels.
                    if (pixel.alpha() >= c.color.alpha() / 2 &&
                        (std::abs(pixel.red() - c.color.red()) > 3 ||
                         std::abs(pixel.green() - c.color.green()) > 3 ||
                         std::abs(pixel.blue() - c.color.blue()) > 3))
                        ++offColour;
                }
            // One step of alpha is left for rounding. There is no upper check, because crossing
            // translucent strokes may exceed the given alpha.
            EXPECT_GE(strongest, c.color.alpha() - 1);
            EXPECT_EQ(offColour, 0);
        }
    }
}

TEST(ProtoGlyphLabels, OnlyTheExactUpperCaseLabelsHaveGlyphs) {
    struct Case {
        const char* label;
        std::optional<ProtoGlyphKind> kind;
    };
    // The cases without a kind are near misses: lower or mixed case, a trailing blank, or a name
    // one part longer or shorter than a known one. HYSTERIA2 and HY have a glyph, HYSTERIA has
    // none.
    const Case cases[] = {
        {"VLESS", ProtoGlyphKind::core},
        {"VMESS", ProtoGlyphKind::core},
        {"TROJAN", ProtoGlyphKind::core},
        {"SS", ProtoGlyphKind::core},
        {"SSR", ProtoGlyphKind::core},
        {"ANYTLS", ProtoGlyphKind::core},
        {"HY2", ProtoGlyphKind::quic},
        {"HY", ProtoGlyphKind::quic},
        {"TUIC", ProtoGlyphKind::quic},
        {"HYSTERIA2", ProtoGlyphKind::quic},
        {"WG", ProtoGlyphKind::key},
        {"WIREGUARD", ProtoGlyphKind::key},
        {"AWG", ProtoGlyphKind::amneziaKey},
        {"AMNEZIAWG", ProtoGlyphKind::amneziaKey},
        {"OVPN", ProtoGlyphKind::shield},
        {"OPENVPN", ProtoGlyphKind::shield},
        {"DNS", ProtoGlyphKind::globe},
        {"DNSTT", ProtoGlyphKind::globe},
        {"SOCKS", ProtoGlyphKind::plug},
        {"HTTP", ProtoGlyphKind::plug},
        {"SSH", ProtoGlyphKind::terminal},
        {"JSON", ProtoGlyphKind::braces},
        {"hy2", std::nullopt},
        {"Hysteria", std::nullopt},
        {"HYSTERIA", std::nullopt},
        {"Vless", std::nullopt},
        {"VLESS ", std::nullopt},
        {"SOCKS5", std::nullopt},
        {"HTTPS", std::nullopt},
        {"?", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ProtoGlyphKind> kind = protoGlyphForLabel(QString::fromUtf8(c.label));
        EXPECT_EQ(kind.has_value(), c.kind.has_value()) << "\"" << c.label << "\"";
        // EXPECT_EQ doesn't stop the test, so both values are checked again before they are
        // dereferenced.
        if (kind && c.kind) {
            EXPECT_EQ(nameOf(*kind), nameOf(*c.kind)) << "\"" << c.label << "\"";
        }
    }
}

TEST(ProtoGlyphPainter, RepaintsOnlyForAnotherKindOrColour) {
    // The painter of the previous frame; each case's new painter is asked whether it differs from
    // this one.
    const _ProtoGlyphPainter old(ProtoGlyphKind::key, QColor::fromRgba(0xFF7C3AED));
    struct Case {
        const char* name;
        _ProtoGlyphPainter next;
        bool repaint;
    };
    const Case cases[] = {
        {"same kind and colour", {ProtoGlyphKind::key, QColor::fromRgba(0xFF7C3AED)}, false},
        {"another kind", {ProtoGlyphKind::amneziaKey, QColor::fromRgba(0xFF7C3AED)}, true},
        {"another colour", {ProtoGlyphKind::key, QColor::fromRgba(0xFF0EA5E9)}, true},
        {"same colour at another alpha", {ProtoGlyphKind::key, QColor::fromRgba(0x807C3AED)}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.next.shouldRepaint(old), c.repaint) << c.name;
}

// Counts the scene graph's calls for fresh pixels.
class CountingGlyph : public ProtoGlyph {
public:
    // Passes the call on after counting, so the scene still shows the real glyph and the frames
    // can be compared.
    void paint(QPainter* painter) override {
        ++paints;
        ProtoGlyph::paint(painter);
    }
    int paints = 0;
};

// The glyph's coverage in a frame grabbed from a white window: how far each pixel has gone from
// white towards the glyph's colour.
QImage inkOf(const QImage& frame, QRect area, QColor color) {
    // The distance from white to the full colour in grey steps, 255 for black. It is the divisor
    // below, so the colour must be darker than white. For 0xFF1E3A8A the grey is 60 and full is
    // 195; a frame pixel of grey 157 gives 98 / 195, about 0.5, and an alpha of 128.
    const double full = 255 - qGray(color.rgb());
    QImage ink(area.size(), QImage::Format_ARGB32);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const double covered = (255 - qGray(frame.pixel(area.x() + x, area.y() + y))) / full;
            ink.setPixel(x, y, qRgba(0, 0, 0, std::clamp(int(std::lround(covered * 255)), 0, 255)));
        }
    return ink;
}

TEST(ProtoGlyphItem, DrawsInASceneAndRepaintsOnlyOnChange) {
    // Qt needs the application object before a window can be made.
    test::guiApp();
    QQuickWindow window;
    window.setColor(Qt::white);
    window.resize(kSide + 40, kSide + 40);
    // Declared after the window and so destroyed before it; setParentItem() places it in the scene
    // but doesn't take ownership.
    CountingGlyph glyph;
    glyph.setParentItem(window.contentItem());
    glyph.setPosition(QPointF(20, 20));
    glyph.setGlyphSize(kSide);
    glyph.setKind(ProtoGlyphKind::shield);
    glyph.setColor(Qt::black);
    EXPECT_EQ(glyph.width(), kSide);
    EXPECT_EQ(glyph.height(), kSide);
    window.show();

    const QImage first = window.grabWindow();
    ASSERT_FALSE(first.isNull());
    const QRect area(20, 20, kSide, kSide);
    expectSameDrawing(inkOf(first, area, glyph.color()), ProtoGlyphKind::shield);
    // Only a lower bound is checked, as showing and grabbing may each render a frame. The steps
    // below compare with a count taken just before each change.
    const int afterFirst = glyph.paints;
    EXPECT_GE(afterFirst, 1);

    struct Step {
        const char* name;
        void (*change)(ProtoGlyph&);
        bool repaint;
        ProtoGlyphKind drawn;
    };
    // The steps build on each other: the globe is still drawn in the blue of the step before,
    // which is why inkOf() is given the glyph's current colour.
    const Step steps[] = {
        {"same kind and colour again",
         [](ProtoGlyph& g) {
             g.setKind(ProtoGlyphKind::shield);
             g.setColor(Qt::black);
         },
         false, ProtoGlyphKind::shield},
        {"colour only", [](ProtoGlyph& g) { g.setColor(QColor::fromRgba(0xFF1E3A8A)); }, true,
         ProtoGlyphKind::shield},
        {"kind", [](ProtoGlyph& g) { g.setKind(ProtoGlyphKind::globe); }, true, ProtoGlyphKind::globe},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = glyph.paints;
        step.change(glyph);
        // Grabbing renders a frame, which is when a requested repaint reaches paint(); the count
        // is compared only after it.
        const QImage frame = window.grabWindow();
        EXPECT_EQ(glyph.paints > before, step.repaint);
        expectSameDrawing(inkOf(frame, area, glyph.color()), step.drawn);
    }
}

}  // namespace
}  // namespace harlix
