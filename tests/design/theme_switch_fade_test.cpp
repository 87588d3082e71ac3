// The look cross-fade: a change of any part of the look freezes the old frame over the new one
// and makes every token reader read again; the same look does nothing.
#include <QQuickPaintedItem>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <cstdlib>

#include "design/motion.h"
#include "design/theme_switch_fade.h"
#include "design/tolmar_tokens.h"
#include "support/quick_scene.h"

// Drives a ThemeSwitchFade through a QML scene whose apply() writes the token statics first and
// then the fade's own look properties. A test changes properties of the root, invokes apply, and
// waits for lookApplied, whose argument tells whether a cross-fade started. The fade compares
// looks on a later turn of the event loop, so what happens between two turns counts as one change.
// Results are read from the snapshot (the old look), from the live items (the new look) and from
// rendered pixels. The statics are shared between tests, so the fixture puts them back.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)

namespace harlix {
namespace {

using test::QuickScene;
using test::spinUntil;

// Alpha is not compared, and the tolerance applies to each channel by itself.
bool near(QRgb got, const QColor& want, int tolerance = 2) {
    return std::abs(qRed(got) - want.red()) <= tolerance &&
           std::abs(qGreen(got) - want.green()) <= tolerance &&
           std::abs(qBlue(got) - want.blue()) <= tolerance;
}

// The root's part of it: the statics, then the look the fade compares.
const QByteArray kScene = R"(
import QtQuick
import Harlix.Design
Item {
    id: root
    property bool dark: true
    property int accent: 0
    property bool simple: false
    property int palette: 0
    function apply() {
        TolmarTokens.activeAccent = accent
        TolmarTokens.darkPalette = palette
        TolmarTokens.active = dark ? TolmarTokens.Dark : TolmarTokens.Light
        TolmarTokens.simpleTheme = simple
        fade.dark = dark
        fade.accent = accent
        fade.simpleTheme = simple
        fade.palette = palette
    }
    ThemeSwitchFade {
        id: fade
        objectName: "fade"
        anchors.fill: parent
        Rectangle { objectName: "page"; anchors.fill: parent; color: TolmarTokens.background }
        AuroraBackground { objectName: "aurora"; x: 0; y: 0; width: 40; height: 40; dark: true; simple: root.simple }
    }
})";

// The fixture's destructor runs after the test body has ended, so the scene, a local there, is
// already gone when the look is reset and the token readers are refreshed.
class ThemeSwitchFadeTest : public ::testing::Test {
protected:
    // The look every scene is built in.
    static void defaults() {
        // These match the initial root properties in kScene, so the first apply() of a new scene
        // changes nothing. There is no refresh here because the scene is built afterwards.
        TolmarTokens::active = Brightness::dark;
        TolmarTokens::activeAccent = AppAccent::violet;
        TolmarTokens::darkPalette = DarkPalette::classic;
        TolmarTokens::simpleTheme = false;
    }
    ~ThemeSwitchFadeTest() override {
        TolmarTokens::active = Brightness::dark;
        TolmarTokens::activeAccent = AppAccent::violet;
        TolmarTokens::darkPalette = DarkPalette::classic;
        TolmarTokens::simpleTheme = false;
        TolmarTokens::_refreshTokenReaders();
        Motion::setAppMedia(std::nullopt);
    }
};

// Each case changes a single root property, which shows that every one of the four is part of the
// comparison.
TEST_F(ThemeSwitchFadeTest, EachPartOfTheLookStartsACrossFadeOverTheOldFrame) {
    struct Case {
        const char* name;
        const char* property;
        QVariant value;
        QRgb newBackground;
    };
    const Case cases[] = {
        {"brightness", "dark", false, 0xFFECEAF3},
        {"palette", "palette", 1, 0xFF151E27},
        {"simple theme", "simple", true, 0xFF0A0A0C},
        // The accent leaves the page colour as it is; the aurora's glow changes.
        {"accent", "accent", 2, 0xFF201A3A},
    };
    for (const Case& c : cases) {
        // The previous case left its look in the statics, and the fixture resets them only after
        // the whole test.
        defaults();
        QuickScene scene(kScene, QSize(200, 160));
        ASSERT_NE(scene.root(), nullptr) << scene.warnings.join('\n').toStdString();
        QMetaObject::invokeMethod(scene.root(), "apply");
        auto* fade = scene.find<ThemeSwitchFade>("fade");
        // Connected before the event loop runs, so a signal caused by the first apply() would be
        // counted.
        QSignalSpy applied(fade, &ThemeSwitchFade::lookApplied);
        QCoreApplication::processEvents();
        EXPECT_EQ(applied.count(), 0) << c.name << ": the first look is not a change";
        // (100, 100) lies on the plain page, outside the 40 x 40 aurora in the corner, while (20,
        // 2) is near the top of the aurora.
        const QRgb oldPage = scene.pixel(QPoint(100, 100));
        const QRgb oldAurora = scene.pixel(QPoint(20, 2));
        ASSERT_TRUE(near(oldPage, QColor::fromRgba(0xFF201A3A))) << c.name;

        scene.root()->setProperty(c.property, c.value);
        QMetaObject::invokeMethod(scene.root(), "apply");
        ASSERT_TRUE(spinUntil([&] { return applied.count() == 1; })) << c.name;
        EXPECT_TRUE(applied.first().first().toBool()) << c.name << ": a cross-fade started";
        EXPECT_TRUE(fade->fading()) << c.name;
        // The frozen frame shows the old look, the live tree the new one.
        const QImage old = fade->snapshot();
        ASSERT_FALSE(old.isNull()) << c.name;
        EXPECT_TRUE(near(old.pixel(100, 100), QColor::fromRgba(oldPage))) << c.name;
        // Reads the item's property and not a pixel, because the frozen frame still covers the
        // page on screen at this point.
        EXPECT_EQ(scene.find("page")->property("color").value<QColor>().rgba(), c.newBackground) << c.name;
        // Compares text, not pointers. The accent case needs the aurora sample because its page
        // colour is 201A3A both before and after, so the page pixel cannot tell the old frame from
        // the new one.
        if (c.property == std::string("accent")) {
            EXPECT_TRUE(near(old.pixel(20, 2), QColor::fromRgba(oldAurora))) << c.name;
        }
        EXPECT_TRUE(spinUntil([&] { return !fade->fading(); })) << c.name << ": the fade ends";
        const QRgb nowAurora = scene.pixel(QPoint(20, 2));
        EXPECT_TRUE(near(scene.pixel(QPoint(100, 100)), QColor::fromRgba(c.newBackground))) << c.name;
        if (c.property == std::string("accent")) {
            // Negated with a tolerance of 1: some channel has to differ by at least 2 for the glow
            // to count as changed.
            EXPECT_FALSE(near(nowAurora, QColor::fromRgba(oldAurora), 1)) << c.name;
        }
    }
}

TEST_F(ThemeSwitchFadeTest, TheSameLookAgainDoesNothing) {
    QuickScene scene(kScene, QSize(200, 160));
    QMetaObject::invokeMethod(scene.root(), "apply");
    auto* fade = scene.find<ThemeSwitchFade>("fade");
    QSignalSpy applied(fade, &ThemeSwitchFade::lookApplied);
    // Counts token refreshes as well, since reading all tokens again for an unchanged look would
    // not show up in lookApplied.
    QSignalSpy refreshed(TolmarTokens::instance(), &TolmarTokens::tokensChanged);
    // Changed and changed back within one turn is the same look.
    scene.root()->setProperty("accent", 3);
    QMetaObject::invokeMethod(scene.root(), "apply");
    scene.root()->setProperty("accent", 0);
    QMetaObject::invokeMethod(scene.root(), "apply");
    QMetaObject::invokeMethod(scene.root(), "apply");
    QCoreApplication::processEvents();
    // The second pass gives work that was queued during the first its turn, so the zero counts
    // below are not merely early.
    QCoreApplication::processEvents();
    EXPECT_EQ(applied.count(), 0);
    EXPECT_EQ(refreshed.count(), 0);
    EXPECT_FALSE(fade->fading());
}

TEST_F(ThemeSwitchFadeTest, PartsChangedInOneTurnAreOneChange) {
    QuickScene scene(kScene, QSize(200, 160));
    QMetaObject::invokeMethod(scene.root(), "apply");
    auto* fade = scene.find<ThemeSwitchFade>("fade");
    QSignalSpy applied(fade, &ThemeSwitchFade::lookApplied);
    scene.root()->setProperty("dark", false);
    scene.root()->setProperty("accent", 1);
    scene.root()->setProperty("palette", 2);
    QMetaObject::invokeMethod(scene.root(), "apply");
    ASSERT_TRUE(spinUntil([&] { return applied.count() == 1; }));
    // The wait above stops at the first signal; this pass lets a second one arrive if the parts
    // were applied separately.
    QCoreApplication::processEvents();
    EXPECT_EQ(applied.count(), 1);
    // The frozen frame is the dark page from before all three changes, not a state between them.
    EXPECT_TRUE(near(fade->snapshot().pixel(100, 100), QColor::fromRgba(0xFF201A3A)));
}

TEST_F(ThemeSwitchFadeTest, AChangeWhileFadingFreezesTheLiveTreeNotTheFadingFrame) {
    QuickScene scene(kScene, QSize(200, 160));
    QMetaObject::invokeMethod(scene.root(), "apply");
    auto* fade = scene.find<ThemeSwitchFade>("fade");
    QSignalSpy applied(fade, &ThemeSwitchFade::lookApplied);
    scene.root()->setProperty("dark", false);
    QMetaObject::invokeMethod(scene.root(), "apply");
    ASSERT_TRUE(spinUntil([&] { return applied.count() == 1; }));
    // The second change must fall within the first fade, or the test would only repeat an ordinary
    // switch.
    ASSERT_TRUE(fade->fading());
    scene.root()->setProperty("palette", 1);
    scene.root()->setProperty("dark", true);
    QMetaObject::invokeMethod(scene.root(), "apply");
    ASSERT_TRUE(spinUntil([&] { return applied.count() == 2; }));
    // The second frozen frame is the light page alone, without the dark frame fading over it.
    EXPECT_TRUE(near(fade->snapshot().pixel(100, 100), QColor::fromRgba(0xFFECEAF3)));
    // The fade has started over with the new frame near full opacity and does not carry on from
    // where the first one had got to.
    EXPECT_GT(fade->snapshotOpacity(), 0.5);
}

TEST_F(ThemeSwitchFadeTest, WithoutAnimationsTheNewColoursShowInTheNextFrame) {
    Motion::setAppMedia(MotionMedia{true});
    QuickScene scene(kScene, QSize(200, 160));
    QMetaObject::invokeMethod(scene.root(), "apply");
    auto* fade = scene.find<ThemeSwitchFade>("fade");
    QSignalSpy applied(fade, &ThemeSwitchFade::lookApplied);
    scene.root()->setProperty("simple", true);
    QMetaObject::invokeMethod(scene.root(), "apply");
    ASSERT_TRUE(spinUntil([&] { return applied.count() == 1; }));
    // The look is applied and announced as usual; false says only that no cross-fade was started
    // for it.
    EXPECT_FALSE(applied.first().first().toBool());
    EXPECT_FALSE(fade->fading());
    EXPECT_TRUE(near(scene.pixel(QPoint(100, 100)), QColor::fromRgba(0xFF0A0A0C)));
    // The painted item repainted from the tokens too: simple dark has no glow.
    EXPECT_TRUE(near(scene.pixel(QPoint(20, 2)), QColor::fromRgba(0xFF0A0A0C)));
}

}  // namespace
}  // namespace harlix
