// The orb on a real X server, drawn by Qt Quick's software renderer: the window's frame for each
// state, read back by pixel colour (the core's tone, the icon in its foreground colour).
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/state/app_activity.h"
#include "design/motion.h"
#include "design/tolmar_tokens.h"
#include "support/quick_scene.h"
#include "support/test_paths.h"
#include "support/xvfb_display.h"
#include "vpn_core/runtime/vpn_status.h"

// Starts one X server for the whole suite, points Qt at it through the environment, then loads a
// scene holding a single orb. The test writes each row of a state table into that orb, grabs a
// frame and compares single pixels with the colours the row expects. The fixture pins motion and
// the colour look before each test, because the expected tones are read from the same global
// tokens.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_BlocksPlugin)

namespace harlix {
namespace {

// The orb's centre is at (150, 150).
const QByteArray kScene = R"(
import QtQuick
import Harlix.Vpn.Blocks
Rectangle {
    color: "#101018"
    PowerOrb { objectName: "orb"; x: 62; y: 62 }
})";

std::string hex(const QColor& c) { return c.name(QColor::HexArgb).toStdString(); }

// Compares channel by channel and ignores alpha. With the default tolerance an expected red of 16
// accepts 10 to 22, which leaves room for small rounding in the drawing.
bool near(QRgb a, const QColor& b, int tolerance = 6) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

class OrbOnXvfb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir("orb-xvfb");
        // The display is built on the temporary directory, so the directory has to exist first.
        x = new test::XvfbDisplay(*dir);
        ASSERT_TRUE(x->ok()) << "Xvfb did not start";
        // Qt picks its platform plugin while the application object is constructed, so these
        // variables must be set before `guiApp()` runs. The last argument lets them replace values
        // inherited from the shell.
        setenv("DISPLAY", x->display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QT_QUICK_BACKEND", "software", 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        test::guiApp();
    }
    void SetUp() override {
        // Motion off: the progress ring stands still where it can be sampled; the arc still turns.
        Motion::setAppMedia(MotionMedia{true});
        TolmarTokens::active = Brightness::dark;
        TolmarTokens::activeAccent = AppAccent::violet;
        TolmarTokens::darkPalette = DarkPalette::classic;
        AppActivity::_set(true, true);
    }
    void TearDown() override { Motion::setAppMedia(std::nullopt); }
    static test::TempDir* dir;
    static test::XvfbDisplay* x;
};
test::TempDir* OrbOnXvfb::dir = nullptr;
test::XvfbDisplay* OrbOnXvfb::x = nullptr;

TEST_F(OrbOnXvfb, EachStateShowsItsToneAndIcon) {
    struct Case {
        const char* name;
        VpnState state;
        bool warning;
        double pull;
        // Tone and foreground are functions, called at the comparison, so they give the colour of
        // the look that is active then.
        QColor (*tone)();
        QColor (*foreground)();
        QPoint icon;  // a point of the icon's stroke, from the centre
    };
    const auto onAccent = &TolmarTokens::onAccent;
    const Case cases[] = {
        {"disconnected: the power bar", VpnState::disconnected, false, 0, &TolmarTokens::accent, onAccent,
         QPoint(0, -15)},
        {"pulled to fire: the bolt's middle", VpnState::disconnected, false, 1.2, &TolmarTokens::accent,
         onAccent, QPoint(0, 0)},
        {"connecting: the progress ring's right", VpnState::connecting, false, 0, &TolmarTokens::accent,
         onAccent, QPoint(28, 0)},
        {"connected", VpnState::connected, false, 0, &TolmarTokens::goFill,
         [] { return QColor::fromRgba(0xFF0B3B2E); }, QPoint(0, -15)},
        {"connected without internet", VpnState::connected, true, 0, &TolmarTokens::warningTone,
         [] { return QColor::fromRgba(0xFF14101F); }, QPoint(0, -15)},
    };
    test::QuickScene s(kScene, QSize(300, 300));
    ASSERT_NE(s.root(), nullptr) << s.warnings.join('\n').toStdString();
    // Wait until the window is exposed on the X server before the first grab.
    ASSERT_TRUE(test::spinUntil([&] { return s.window()->isExposed(); }));
    QQuickItem* orb = s.find("orb");
    ASSERT_NE(orb, nullptr);
    const QPoint centre(150, 150);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same orb serves every case, so all three properties are written each time. Otherwise
        // the pull of 1.2 from the second case would carry over into the connecting one.
        orb->setProperty("status", static_cast<int>(c.state));
        orb->setProperty("warning", c.warning);
        orb->setProperty("pull", c.pull);
        const QImage frame = s.frame();
        if (const char* keep = std::getenv("HARLIX_SCREENSHOT_DIR"))
            frame.save(QStringLiteral("%1/orb-%2%3%4.png")
                           .arg(QString::fromUtf8(keep))
                           .arg(static_cast<int>(c.state))
                           .arg(c.warning ? "-warn" : "", c.pull > 0 ? "-pull" : ""));
        const qreal dpr = frame.devicePixelRatio();
        // Points are in logical units while the image is in device pixels. At a ratio of 2 the
        // core's sample point (150, 195) is read at (300, 390).
        auto at = [&](QPoint p) { return frame.pixel(int(p.x() * dpr), int(p.y() * dpr)); };
        // Scaled by the pull; the core's lower part, below the icon, stays inside it.
        EXPECT_TRUE(near(at(centre + QPoint(0, 45)), c.tone())) << hex(QColor(at(centre + QPoint(0, 45))));
        EXPECT_TRUE(near(at(centre + c.icon), c.foreground())) << hex(QColor(at(centre + c.icon)));
        EXPECT_TRUE(near(at(QPoint(10, 10)), QColor("#101018"))) << "outside the orb";
        EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
    }
}

}  // namespace
}  // namespace harlix
