// The pill strip drawn by Qt Quick's OpenGL renderer on a real X server (Mesa's software GL): its
// ends fade into what lies below through an alpha mask, at either end and mirrored, and with the
// mask on its pills still take taps and read and press through the accessibility interface.
#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "design/motion.h"
#include "design/tolmar_tokens.h"
#include "support/mesa_gl.h"
#include "support/quick_scene.h"
#include "support/test_paths.h"
#include "support/xvfb_display.h"

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_BlocksPlugin)

namespace harlix {
namespace {

// The strip lies at 100..300 × 50..92 on black. One pill capped at 62 % of the 400 px window and
// centred in the 200 px strip: its capsule runs past both ends, so each end shows the capsule faded.
QByteArray fadeScene(bool rtl) {
    return QByteArray(R"(
import QtQuick
import Harlix.Vpn.Blocks
Rectangle {
    color: "black"
    TolmarTabStrip {
        objectName: "strip"
        x: 100; y: 50; width: 200
        LayoutMirroring.enabled: )") +
           (rtl ? "true" : "false") + R"(
        labels: ["A subscription whose name is far too long for its pill"]
    }
})";
}

const QByteArray kPressScene = R"(
import QtQuick
import Harlix.Vpn.Blocks
Rectangle {
    id: root
    color: "black"
    property int moved: -1
    property int reselected: -1
    TolmarTabStrip {
        objectName: "strip"
        x: 50; y: 50; width: 300
        labels: ["Work", "Home", "Travel"]
        onMoveTo: i => root.moved = i
        onReselect: i => root.reselected = i
    }
})";

// How far a pixel is from the background, summed over the channels.
int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}
std::string hex(QRgb c) { return QColor::fromRgb(c).name().toStdString(); }

class TabStripOnXvfb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir("tab-strip-xvfb");
        x = new test::XvfbDisplay(*dir);
        ASSERT_TRUE(x->ok()) << "Xvfb did not start";
        setenv("DISPLAY", x->display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("QT_QUICK_BACKEND");
        setenv("QSG_RHI_BACKEND", "opengl", 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        test::holdMesaLoaded();
        test::guiApp();
    }
    void SetUp() override {
        // Motion off: the strip shows at once and jumps to its scroll.
        Motion::setAppMedia(MotionMedia{true});
        TolmarTokens::active = Brightness::dark;
        TolmarTokens::activeAccent = AppAccent::violet;
    }
    void TearDown() override { Motion::setAppMedia(std::nullopt); }

    // Waits until the strip is laid out, drawn fully opaque and masked.
    static bool masked(test::QuickScene& s) {
        QQuickItem* flick = s.find("tabFlick");
        return test::spinUntil([&] {
            return s.window()->isExposed() && flick && flick->opacity() == 1 &&
                   flick->property("layer").value<QObject*>() &&
                   flick->property("layer").value<QObject*>()->property("enabled").toBool();
        });
    }
    static test::TempDir* dir;
    static test::XvfbDisplay* x;
};
test::TempDir* TabStripOnXvfb::dir = nullptr;
test::XvfbDisplay* TabStripOnXvfb::x = nullptr;

struct End {
    const char* name;
    int edge;    // the strip's outermost pixel column, in the window
    int inward;  // +1 from the left end, -1 from the right
};

TEST_F(TabStripOnXvfb, BothEndsFadeOver16PxIntoTheBackground) {
    const End ends[] = {{"the left end", 100, +1}, {"the right end", 299, -1}};
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        test::QuickScene s(fadeScene(rtl), QSize(400, 150));
        ASSERT_NE(s.root(), nullptr) << s.warnings.join('\n').toStdString();
        QQuickItem* strip = s.find("strip");
        ASSERT_TRUE(strip->property("effects").toBool()) << "the OpenGL renderer draws shader effects";
        ASSERT_TRUE(masked(s));
        const QImage frame = s.frame();
        if (const char* keep = std::getenv("HARLIX_SCREENSHOT_DIR"))
            frame.save(
                QStringLiteral("%1/tab-strip-fade%2.png").arg(QString::fromUtf8(keep), rtl ? "-rtl" : ""));
        const qreal dpr = frame.devicePixelRatio();
        auto at = [&](int px) { return frame.pixel(int(px * dpr), int(58 * dpr)); };
        // 8 px below the strip's top: the capsule's flat band, above the label.
        const QRgb background = frame.pixel(int(50 * dpr), int(58 * dpr));
        const QRgb own = at(200);
        const int full = distance(own, background);
        ASSERT_GT(full, 60) << "the capsule stands out: " << hex(own) << " on " << hex(background);
        for (const End& e : ends) {
            SCOPED_TRACE(e.name);
            const double outermost = double(distance(at(e.edge), background)) / full;
            const double halfWay = double(distance(at(e.edge + 8 * e.inward), background)) / full;
            const double past = double(distance(at(e.edge + 20 * e.inward), background)) / full;
            EXPECT_LT(outermost, 0.12) << hex(at(e.edge));
            EXPECT_GT(halfWay, 0.35) << hex(at(e.edge + 8 * e.inward));
            EXPECT_LT(halfWay, 0.70) << hex(at(e.edge + 8 * e.inward));
            EXPECT_GT(past, 0.93) << hex(at(e.edge + 20 * e.inward));
        }
        EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
    }
}

TEST_F(TabStripOnXvfb, MaskedPillsStillTakeTapsAndReadAndPress) {
    test::QuickScene s(kPressScene, QSize(400, 150));
    ASSERT_NE(s.root(), nullptr) << s.warnings.join('\n').toStdString();
    ASSERT_TRUE(masked(s));
    QQuickItem* home = s.find("pill:1");
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(s.window(), Qt::LeftButton, {},
                      home->mapToScene(QPointF(home->width() / 2, home->height() / 2)).toPoint());
    ASSERT_TRUE(test::spinUntil([&] { return s.root()->property("moved").toInt() == 1; }));

    struct Reading {
        const char* object;
        const char* name;
        bool selected;
    };
    for (const Reading& r : {Reading{"pill:0", "Work", true}, Reading{"pill:2", "Travel", false}}) {
        SCOPED_TRACE(r.object);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(s.find(r.object));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::PageTab);
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(r.name));
        EXPECT_EQ(a->state().selected, r.selected);
    }
    QAccessibleInterface* travel = QAccessible::queryAccessibleInterface(s.find("pill:2"));
    ASSERT_TRUE(travel->actionInterface());
    travel->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(test::spinUntil([&] { return s.root()->property("moved").toInt() == 2; }));
    QAccessibleInterface* work = QAccessible::queryAccessibleInterface(s.find("pill:0"));
    work->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(test::spinUntil([&] { return s.root()->property("reselected").toInt() == 0; }))
        << "the current pill pressed again reselects";
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
}

}  // namespace
}  // namespace harlix
