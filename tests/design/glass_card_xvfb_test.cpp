// The glass card drawn by Qt Quick's OpenGL renderer on a real X server (Mesa's software GL): its
// backdrop blurred behind it and its content clipped to its rounded corners, sampled from the
// window's frame over a backdrop of sharp black and white stripes.
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/mesa_gl.h"
#include "support/quick_scene.h"
#include "support/test_paths.h"
#include "support/xvfb_display.h"

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)

namespace harlix {
namespace {

// Stripes 10 wide, white from x = 0, 20, 40 …; the card covers 100..300 × 60..240.
QByteArray scene(const char* config, const char* cardExtra = "", const char* fill = "\"#00000000\"") {
    // `config` is spliced into the item that holds the card, a sibling of the stripes, so the card
    // can name them as its backdrop without lying inside them. `fill` is spliced in as a QML
    // expression: a colour string brings its own quotes, while a Qt.rgba() call goes in bare. The
    // default fill is fully transparent, leaving the stripes to show through.
    return QByteArray(R"(
import QtQuick
import Harlix.Design
Item {
    Item {
        id: stripes
        anchors.fill: parent
        Rectangle { anchors.fill: parent; color: "black" }
        Repeater {
            model: 20
            Rectangle { required property int index; x: index * 20; width: 10; height: 300; color: "white" }
        }
    }
    Item {
        anchors.fill: parent
        )") +
           config + R"(
        GlassCard {
            objectName: "card"
            x: 100; y: 60; width: 200; height: 180
            radius: 18; blur: 18
            fill: )" +
           fill + R"(
            )" +
           cardExtra + R"(
        }
    }
})";
}

// Plain mean of the three channels, from 0 for black to 255 for white, which is enough for a scene
// of black and white stripes.
int grey(QRgb c) { return (qRed(c) + qGreen(c) + qBlue(c)) / 3; }
std::string hex(QRgb c) { return QColor::fromRgb(c).name().toStdString(); }

// The X server and the application are shared by the whole suite, and each scene is built anew
// inside a test. A new test can rely on the display and the OpenGL renderer being chosen already.
class GlassOnXvfb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir("glass-xvfb");
        x = new test::XvfbDisplay(*dir);
        ASSERT_TRUE(x->ok()) << "Xvfb did not start";
        // The environment has to be complete before guiApp(), because Qt picks its platform plugin
        // when the application is constructed and later changes would not move it to this display.
        setenv("DISPLAY", x->display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // An inherited value such as "software" would select a renderer that draws no shader
        // effects, and with it neither blur nor clipping could be tested.
        unsetenv("QT_QUICK_BACKEND");
        setenv("QSG_RHI_BACKEND", "opengl", 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        test::holdMesaLoaded();
        test::guiApp();
    }
    static test::TempDir* dir;
    static test::XvfbDisplay* x;
};
test::TempDir* GlassOnXvfb::dir = nullptr;
test::XvfbDisplay* GlassOnXvfb::x = nullptr;

struct BlurCase {
    std::string name;
    const char* config;
    bool blurred;
};

TEST_F(GlassOnXvfb, TheBackdropIsBlurredOnlyWhereGlassIsNotReducedAndABackdropIsNamed) {
    const std::vector<BlurCase> cases = {
        {"a backdrop named, glass not reduced", "GlassConfig.backdrop: stripes", true},
        {"no backdrop named", "", false},
    };
    for (const BlurCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::QuickScene s(scene(c.config), QSize(400, 300));
        ASSERT_NE(s.root(), nullptr) << s.warnings.join('\n').toStdString();
        QQuickItem* card = s.find("card");
        // Precondition for the pixel checks: without shader effects the card could not blur at
        // all, and the failure would look like a fault in its backdrop handling.
        ASSERT_TRUE(card->property("effects").toBool()) << "the OpenGL renderer draws shader effects";
        EXPECT_EQ(card->property("blurs").toBool(), c.blurred);
        ASSERT_TRUE(test::spinUntil([&] { return s.window()->isExposed(); }));
        // Middles of a white and a black stripe, well inside the card.
        const QRgb white = s.pixel(QPoint(205, 150)), black = s.pixel(QPoint(215, 150));
        // Stripes start at multiples of 20 and are 10 wide, so x = 205 is in the white one at
        // 200..210 and 215 in the black gap after it. A blur of 18 reaches past a stripe's width
        // and pulls both towards mid-grey.
        if (c.blurred) {
            EXPECT_LT(std::abs(grey(white) - grey(black)), 40) << hex(white) << " " << hex(black);
            EXPECT_GT(grey(black), 60) << hex(black);
            EXPECT_LT(grey(white), 200) << hex(white);
        } else {
            // The bounds stop short of 255 and 0 because the card's own drawing may tint the
            // stripes slightly even when nothing is blurred.
            EXPECT_GT(grey(white), 220) << hex(white);
            EXPECT_LT(grey(black), 35) << hex(black);
        }
        // Outside the card the stripes stay sharp.
        EXPECT_GT(grey(s.pixel(QPoint(45, 150))), 240);
        EXPECT_LT(grey(s.pixel(QPoint(55, 150))), 15);
        EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
    }
}

TEST_F(GlassOnXvfb, AReducedCardShowsItsOpaqueBlendAndNoBlur) {
    // Names a backdrop and asks for reduction as well, so the test shows that reduction wins. The
    // fill is white at 9 % opacity, which would let the stripes through if it were drawn as given.
    test::QuickScene s(
        scene("GlassConfig.backdrop: stripes; GlassConfig.reduce: true", "", "Qt.rgba(1, 1, 1, 0.09)"),
        QSize(400, 300));
    ASSERT_NE(s.root(), nullptr) << s.warnings.join('\n').toStdString();
    QQuickItem* card = s.find("card");
    EXPECT_FALSE(card->property("blurs").toBool());
    const QColor base = card->property("base").value<QColor>();
    // Full alpha is what hides the stripes; the pixel comparison below ignores alpha and relies on
    // it.
    ASSERT_EQ(base.alpha(), 255);
    // Below the sheen the card is one opaque colour over both kinds of stripe.
    for (const QPoint at : {QPoint(205, 220), QPoint(215, 220)}) {
        const QRgb got = s.pixel(at);
        // The three channel differences are summed, so 9 allows for example 3 on each. A stripe
        // showing through at either point would push one sample away from `base`.
        EXPECT_LE(std::abs(qRed(got) - base.red()) + std::abs(qGreen(got) - base.green()) +
                      std::abs(qBlue(got) - base.blue()),
                  9)
            << hex(got) << " against " << base.name().toStdString();
    }
}

TEST_F(GlassOnXvfb, ABackdropNamedBelowAReducingConfigLeavesTheCardReduced) {
    // The two settings sit on different ancestors: reduce on the root, the backdrop on the inner
    // item. Naming a backdrop further down must not reset reduce to its default for the card.
    test::QuickScene s(R"(
import QtQuick
import Harlix.Design
Item {
    GlassConfig.reduce: true
    Rectangle { id: behind; anchors.fill: parent; color: "white" }
    Item {
        anchors.fill: parent
        GlassConfig.backdrop: behind
        GlassCard { objectName: "card"; width: 100; height: 80 }
    }
})",
                       QSize(200, 150));
    ASSERT_NE(s.root(), nullptr) << s.warnings.join('\n').toStdString();
    QQuickItem* card = s.find("card");
    EXPECT_TRUE(card->property("reduce").toBool()) << "each setting is inherited on its own";
    EXPECT_FALSE(card->property("blurs").toBool());
    // The first visual child of the root is the rectangle `behind`, so the card has found the
    // backdrop even though it does not blur it.
    EXPECT_EQ(card->property("backdrop").value<QQuickItem*>(), s.root()->childItems().at(0));
}

struct ClipCase {
    std::string name;
    const char* config;
};

// The red content is exactly as large as the card and has square corners, so red near a corner
// means it was not clipped. At (102, 62) the rounding's centre is (118, 78), 16 px away on both
// axes or about 22.6 px in a straight line, beyond the radius of 18.
TEST_F(GlassOnXvfb, ContentIsClippedToTheRoundedCorners) {
    const std::vector<ClipCase> cases = {
        {"blurred", "GlassConfig.backdrop: stripes"},
        {"reduced", "GlassConfig.reduce: true"},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::QuickScene s(
            scene(c.config, R"(Rectangle { objectName: "content"; width: 200; height: 180; color: "red" })"),
            QSize(400, 300));
        ASSERT_NE(s.root(), nullptr) << s.warnings.join('\n').toStdString();
        const QImage frame = s.frame();
        const qreal dpr = frame.devicePixelRatio();
        // The frame is in device pixels while the scene's numbers are item units, so each
        // coordinate is scaled by the ratio first.
        auto at = [&](int px, int py) { return frame.pixel(int(px * dpr), int(py * dpr)); };
        auto red = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; };
        EXPECT_TRUE(red(at(200, 150))) << hex(at(200, 150));
        // x = 118 is the card's left edge at 100 plus the radius of 18, where the rounding ends.
        // Red here rules out a clip that cuts away the whole edge and would pass the corner checks
        // too.
        EXPECT_TRUE(red(at(118, 62))) << "the straight top edge is filled: " << hex(at(118, 62));
        // 2 px in from each corner of the box, well outside an 18 px rounding.
        for (const QPoint corner : {QPoint(102, 62), QPoint(297, 62), QPoint(102, 237), QPoint(297, 237)})
            EXPECT_FALSE(red(at(corner.x(), corner.y())))
                << corner.x() << "," << corner.y() << " " << hex(at(corner.x(), corner.y()));
    }
}

}  // namespace
}  // namespace harlix
