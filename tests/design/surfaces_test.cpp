// The shared components drawn offscreen: glass cards and buttons, the app background, toasts,
// sheets, the accent picker and the logo.
#include <QPointer>
#include <QQmlProperty>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "design/motion.h"
#include "design/surfaces.h"
#include "design/tolmar_tokens.h"
#include "support/quick_scene.h"

// Builds small QML scenes offscreen and checks the design components in them by reading item
// properties and by sampling pixels of the rendered frame. Each test makes a QuickScene from a QML
// string, finds items by objectName, and either compares colours with values computed from the
// tokens or drives the scene through input events and invoked QML functions. The look and the
// motion setting are static, so they outlive a scene: LookAt sets and restores the look around a
// case, and tests that switch animations off switch them back at the end. Whatever settles over
// several event loop turns is awaited with spinUntil, while a bare processEvents marks a result
// expected at once.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)

namespace harlix {
namespace {

using test::QuickScene;
using test::spinUntil;

// Gives eight upper-case digits, alpha first, because HexArgb yields "#aarrggbb" and mid(1) drops
// the hash: the opaque page colour comes out as "FF201A3A". The expected strings in these tests
// are written in that form.
std::string hex(QRgb c) { return QColor::fromRgba(c).name(QColor::HexArgb).toUpper().mid(1).toStdString(); }

// Compares channel by channel, so each of red, green and blue may be off by the tolerance on its
// own. Alpha is left out; a test that cares about opacity has to check it separately.
bool near(QRgb got, const QColor& want, int tolerance = 2) {
    const QColor g = QColor::fromRgba(got);
    return std::abs(g.red() - want.red()) <= tolerance && std::abs(g.green() - want.green()) <= tolerance &&
           std::abs(g.blue() - want.blue()) <= tolerance;
}

// One combination of the four static look settings. The name only labels failure messages.
struct LookCase {
    const char* name;
    Brightness brightness;
    AppAccent accent;
    DarkPalette palette;
    bool simple;
};

// Sets the statics of a look for one case, reads the tokens again, and goes back to the defaults.
class LookAt {
public:
    // The values are copied into the statics during the call, so a temporary LookCase may be
    // passed. The refresh comes last so that token readers see the whole new look and not a mix of
    // two.
    explicit LookAt(const LookCase& c) {
        TolmarTokens::active = c.brightness;
        TolmarTokens::activeAccent = c.accent;
        TolmarTokens::darkPalette = c.palette;
        TolmarTokens::simpleTheme = c.simple;
        TolmarTokens::_refreshTokenReaders();
    }
    // Restores fixed defaults, not the values found on construction, so two of these must not be
    // nested. Declare it before the QuickScene: locals are destroyed in reverse order, so the
    // scene is then gone before the look changes back.
    ~LookAt() {
        TolmarTokens::active = Brightness::dark;
        TolmarTokens::activeAccent = AppAccent::violet;
        TolmarTokens::darkPalette = DarkPalette::classic;
        TolmarTokens::simpleTheme = false;
        TolmarTokens::_refreshTokenReaders();
        // The constructor does not touch the motion setting; clearing it here also ends an
        // override made while this object was alive.
        Motion::setAppMedia(std::nullopt);
    }
};

// The config sits on the item around the card, so the card has to pick the setting up from an
// ancestor. Another test removes the GlassConfig line by its exact text, so the two must be edited
// together.
const QByteArray kPage = R"(
import QtQuick
import Harlix.Design
Item {
    id: page
    property bool reduce: true
    property color cardFill: TolmarTokens.glassFill
    Rectangle { anchors.fill: parent; color: TolmarTokens.background }
    Item {
        objectName: "config"
        anchors.fill: parent
        GlassConfig.reduce: page.reduce
        GlassCard { objectName: "card"; x: 50; y: 50; width: 200; height: 120; fill: page.cardFill }
    }
})";

// The expected 342F4C follows from blending each channel: red 32 + 0.09 x (255 - 32) = 52 = 0x34,
// green 26 + 0.09 x 229 = 47 = 0x2F, blue 58 + 0.09 x 197 = 76 = 0x4C.
TEST(GlassCard, UnderAReducingConfigTheFillIsBlendedOntoThePage) {
    QuickScene scene(kPage);
    ASSERT_NE(scene.root(), nullptr) << scene.warnings.join('\n').toStdString();
    QQuickItem* card = scene.find("card");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->property("reduce").toBool());
    // White at 0.09 over FF201A3A, opaque; sampled at the bottom, below the sheen.
    const QColor base = card->property("base").value<QColor>();
    // Checked on its own because the colour comparison below ignores alpha, and a translucent base
    // would slip through it.
    EXPECT_EQ(base.alpha(), 255);
    EXPECT_TRUE(near(qRgb(base.red(), base.green(), base.blue()), QColor::fromRgba(0xFF342F4C)))
        << base.name(QColor::HexArgb).toStdString();
    // The card covers y 50 to 170, so this point is 5 above its bottom edge and halfway across. It
    // shows that the painted result agrees with the base property.
    EXPECT_TRUE(near(scene.pixel(QPoint(150, 165)), QColor::fromRgba(0xFF342F4C)))
        << hex(scene.pixel(QPoint(150, 165)));
}

TEST(GlassCard, WithoutAConfigAboveTheFillStaysTranslucent) {
    // If the text were not found, replace would leave the page unchanged, reduce would stay true
    // and the next expectation would fail.
    QuickScene scene(QByteArray(kPage).replace("GlassConfig.reduce: page.reduce", ""));
    ASSERT_NE(scene.root(), nullptr) << scene.warnings.join('\n').toStdString();
    QQuickItem* card = scene.find("card");
    EXPECT_FALSE(card->property("reduce").toBool());
    // 0.09 x 255 = 22.95, which rounds to 23.
    EXPECT_EQ(card->property("base").value<QColor>().alpha(), 23);  // white at 0.09
}

// A popup lies in the window's overlay, outside the tree that carries the settings.
TEST(GlassCard, InAPopupTheWindowsSettingsHold) {
    // The config item is a sibling of the Popup and not an ancestor, so walking up from the card
    // never meets it, whichever tree is followed.
    QuickScene scene(R"(
import QtQuick
import QtQuick.Controls
import Harlix.Design
Item {
    width: 300; height: 300
    Item {
        id: config
        anchors.fill: parent
        GlassConfig.reduce: true
        GlassConfig.backdrop: config
    }
    Popup {
        objectName: "popup"
        visible: true
        width: 200; height: 100
        GlassCard { objectName: "card"; anchors.fill: parent }
    }
})");
    ASSERT_NE(scene.root(), nullptr) << scene.warnings.join('\n').toStdString();
    // A Popup is a QObject but not a QQuickItem, so it is looked up through the object tree with
    // the plain QObject type.
    QObject* popup = scene.root()->findChild<QObject*>(QStringLiteral("popup"));
    ASSERT_NE(popup, nullptr);
    QQuickItem* card = popup->findChild<QQuickItem*>(QStringLiteral("card"));
    ASSERT_NE(card, nullptr);
    // The card gets a window only once the popup's content is placed in the overlay. The lookups
    // below depend on that window, so they have to wait for it.
    ASSERT_TRUE(spinUntil([&] { return card->window() != nullptr && card->isVisible(); }));
    EXPECT_TRUE(GlassConfig::reduceOf(card));
    EXPECT_NE(GlassConfig::backdropOf(card), nullptr);
    EXPECT_EQ(card->property("base").value<QColor>().alpha(), 255);
}

// Computes the colours directly from GlassCardColors without a scene, once for each look.
TEST(GlassCard, TheSheenFollowsSpecularTop) {
    struct Case {
        LookCase look;
        // Held in thousandths so that the table stays integral: 99 stands for an alpha of 0.099,
        // which is a specularTop of 0.55 times 0.18.
        int sheenAlphaTimes1000;  // specularTop x 0.18, as composited onto the base
    };
    const Case cases[] = {
        {{"dark classic", Brightness::dark, AppAccent::violet, DarkPalette::classic, false}, 11},
        {{"light", Brightness::light, AppAccent::violet, DarkPalette::classic, false}, 99},
        {{"seller: no sheen", Brightness::dark, AppAccent::violet, DarkPalette::seller, false}, 0},
    };
    for (const Case& c : cases) {
        LookAt at(c.look);
        const QColor base = GlassCardColors::base(QColor(), true);
        const QColor top = GlassCardColors::sheenTop(base);
        const QColor expected = compositeOver(withAlpha(Qt::white, c.sheenAlphaTimes1000 / 1000.0), base);
        // The tolerance is 1 because the dark sheen is so faint: white at 0.011 lifts a channel of
        // 52 by about 0.011 x 203 = 2.2, and the default tolerance of 2 could let a missing sheen
        // pass.
        EXPECT_TRUE(near(top.rgba(), expected, 1)) << c.look.name;
        if (c.sheenAlphaTimes1000 == 0) {
            // With no sheen the top must equal the base exactly, which the tolerance above would
            // not prove.
            EXPECT_EQ(top.rgb(), base.rgb()) << c.look.name;
        }
    }
}

// Brightness and the simple flag reach the item as QML properties, while accent and palette reach
// it only through the statics that LookAt sets. That is why both are prepared for each case.
TEST(AuroraBackground, GradientAndGlowOnlyInTheClassicDarkLook) {
    const LookCase cases[] = {
        {"classic dark", Brightness::dark, AppAccent::violet, DarkPalette::classic, false},
        {"simple dark", Brightness::dark, AppAccent::violet, DarkPalette::classic, true},
        {"light", Brightness::light, AppAccent::rose, DarkPalette::classic, false},
        {"blue palette", Brightness::dark, AppAccent::violet, DarkPalette::blue, false},
        {"seller palette", Brightness::dark, AppAccent::amber, DarkPalette::seller, false},
    };
    for (const LookCase& c : cases) {
        LookAt at(c);
        const QByteArray qml = QByteArray(R"(
import QtQuick
import Harlix.Design
AuroraBackground { dark: )") + (c.brightness == Brightness::dark ? "true" : "false") +
                               "; simple: " + (c.simple ? "true" : "false") + " }";
        QuickScene scene(qml, QSize(300, 600));
        ASSERT_NE(scene.root(), nullptr) << c.name << scene.warnings.join('\n').toStdString();
        const QImage img = scene.frame();
        const QColor bg = TolmarTokens::background();
        // All three conditions are needed, and the table breaks them one at a time: simple, light,
        // and the two other dark palettes each turn the gradient off.
        const bool glow = c.brightness == Brightness::dark && !c.simple && c.palette == DarkPalette::classic;
        // The samples lie in the column x = 2 near the left edge, at the top, middle and bottom of
        // a 300 x 600 frame, kept slightly inside the border rows.
        const QRgb top = img.pixel(2, 1), middle = img.pixel(2, 300), bottom = img.pixel(2, 598);
        if (!glow) {
            // Tolerance 0: a flat look must be the page colour itself, with no trace of tint.
            for (QRgb p : {top, middle, bottom}) EXPECT_TRUE(near(p, bg, 0)) << c.name << " " << hex(p);
            continue;
        }
        // The glow is nearly gone at the far left of the middle; the ends carry the aurora tints.
        EXPECT_TRUE(near(middle, bg, 3)) << c.name << " " << hex(middle);
        EXPECT_TRUE(near(bottom, AuroraBackground::bottomColor(c.brightness, c.simple), 3))
            << c.name << hex(bottom);
        const QColor topWant = AuroraBackground::topColor(c.brightness, c.simple);
        EXPECT_TRUE(near(top, topWant, 8))
            << c.name << " " << hex(top) << " vs " << topWant.name().toStdString();
        // Shows that the tint is really visible at the top. For violet the top colour 32205E is 18
        // levels of red and 36 of blue away from the page's 201A3A.
        EXPECT_FALSE(near(top, bg, 3)) << c.name;
    }
}

// Compares exact strings, so the rounding of the blend counts too. For the violet bottom, black at
// 0.26 leaves 0.74 of each page channel: 32 becomes 24 (0x18), 26 becomes 19 (0x13) and 58 becomes
// 43 (0x2B). In the flat looks both ends equal the page colour.
TEST(AuroraBackground, EndColoursOfEachLook) {
    struct Case {
        LookCase look;
        const char* top;
        const char* bottom;
    };
    // accent at 0.2 over the page, black at 0.26 over the page.
    const Case cases[] = {
        {{"classic dark violet", Brightness::dark, AppAccent::violet, DarkPalette::classic, false},
         "FF32205E",
         "FF18132B"},
        {{"classic dark, simple", Brightness::dark, AppAccent::violet, DarkPalette::classic, true},
         "FF0A0A0C",
         "FF0A0A0C"},
        {{"blue dark", Brightness::dark, AppAccent::blue, DarkPalette::blue, false}, "FF151E27", "FF151E27"},
        {{"light", Brightness::light, AppAccent::violet, DarkPalette::classic, false},
         "FFECEAF3",
         "FFECEAF3"},
    };
    for (const Case& c : cases) {
        LookAt at(c.look);
        EXPECT_EQ(hex(AuroraBackground::topColor(c.look.brightness, c.look.simple).rgba()), c.top)
            << c.look.name;
        EXPECT_EQ(hex(AuroraBackground::bottomColor(c.look.brightness, c.look.simple).rgba()), c.bottom)
            << c.look.name;
    }
}

// The idle button is the control: it gets the same kind of events as the busy one, so its single
// click shows that the busy button's zero is not caused by events failing to arrive.
TEST(GlassButton, LoadingShowsTheSpinnerAtHalfOpacityAndIgnoresPresses) {
    QuickScene scene(R"(
import QtQuick
import Harlix.Design
Item {
    property int clicks: 0
    GlassButton { objectName: "busy"; x: 20; y: 20; text: "Go"; primary: true; loading: true; onClicked: parent.clicks++ }
    GlassButton { objectName: "idle"; x: 20; y: 150; text: "Go"; onClicked: parent.clicks++ }
})");
    ASSERT_NE(scene.root(), nullptr) << scene.warnings.join('\n').toStdString();
    QQuickItem* busy = scene.find("busy");
    QQuickItem* idle = scene.find("idle");
    // The exact comparison is sound because 0.5 has an exact binary value; the wait allows the
    // opacity to take some turns to get there.
    EXPECT_TRUE(spinUntil([&] { return busy->opacity() == 0.5; }));
    EXPECT_TRUE(busy->findChild<QQuickItem*>("glassButtonSpinner")->isVisible());
    // Mouse events take window coordinates, so the centre is mapped out of the button's own
    // coordinates first.
    const QPoint busyCentre = busy->mapToScene(QPointF(busy->width() / 2, busy->height() / 2)).toPoint();
    QTest::mousePress(scene.window(), Qt::LeftButton, {}, busyCentre);
    // Gives a wrongly accepted press the chance to show in the pressed property before it is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(busy->property("pressed").toBool(), false);
    QTest::mouseRelease(scene.window(), Qt::LeftButton, {}, busyCentre);
    EXPECT_EQ(scene.root()->property("clicks").toInt(), 0);

    const QPoint idleCentre = idle->mapToScene(QPointF(idle->width() / 2, idle->height() / 2)).toPoint();
    QTest::mousePress(scene.window(), Qt::LeftButton, {}, idleCentre);
    EXPECT_TRUE(spinUntil([&] { return idle->property("pressed").toBool(); }));
    QTest::mouseRelease(scene.window(), Qt::LeftButton, {}, idleCentre);
    // Both buttons add to the same counter, so exactly 1 also means that no late click from the
    // busy button was counted.
    EXPECT_TRUE(spinUntil([&] { return scene.root()->property("clicks").toInt() == 1; }));
    EXPECT_FALSE(idle->property("pressed").toBool());
}

// The orphan item is only a property value and has no visual parent, so it is in no window;
// loose() uses it to ask for a toast from nowhere.
const QByteArray kToastScene = R"(
import QtQuick
import Harlix.Design
Item {
    id: root
    property int actions: 0
    function toast(message, options) { TolmarToast.show(root, message, options) }
    function loose(message) { TolmarToast.show(orphan, message, {}) }
    property Item orphan: Item {}
})";

// Toasts are direct children of the window's content item, beside the scene root, so they are told
// apart by the bubble inside them. The list is built anew on each call, and its pointers are good
// only as long as the toasts live; use a QPointer to follow one that may go away.
QList<QQuickItem*> toastsIn(QuickScene& scene) {
    QList<QQuickItem*> out;
    for (QQuickItem* child : scene.window()->contentItem()->childItems())
        if (child->findChild<QQuickItem*>("toastBubble")) out << child;
    return out;
}

TEST(TolmarToast, ASecondToastReplacesTheFirstAtOnce) {
    QuickScene scene(kToastScene);
    ASSERT_NE(scene.root(), nullptr) << scene.warnings.join('\n').toStdString();
    QMetaObject::invokeMethod(scene.root(), "toast", Q_ARG(QVariant, "first"),
                              Q_ARG(QVariant, QVariantMap{}));
    ASSERT_EQ(toastsIn(scene).size(), 1);
    QPointer<QQuickItem> first = toastsIn(scene).first();
    QMetaObject::invokeMethod(scene.root(), "toast", Q_ARG(QVariant, "second"),
                              Q_ARG(QVariant, QVariantMap{}));
    // Delivers pending deferred deletions now without running timers or animations. A null pointer
    // afterwards therefore means that the first toast was replaced, not that its time ran out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    const QList<QQuickItem*> now = toastsIn(scene);
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now.first()->findChild<QQuickItem*>("toastMessage")->property("text").toString(), "second");
    // The survivor must be in its normal showing state and not caught up in the removal of the
    // first.
    EXPECT_FALSE(now.first()->property("leaving").toBool());
}

// The label alone is not enough: without an onAction there is nothing to run. The action item
// still exists but is hidden, and the toast accepts no mouse buttons, so clicks on it go to what
// lies beneath.
TEST(TolmarToast, AnActionLabelWithoutAnActionShowsNoButton) {
    QuickScene scene(kToastScene);
    const QVariantMap options{{"actionLabel", "Undo"}};
    QMetaObject::invokeMethod(scene.root(), "toast", Q_ARG(QVariant, "saved"), Q_ARG(QVariant, options));
    ASSERT_EQ(toastsIn(scene).size(), 1);
    QQuickItem* action = toastsIn(scene).first()->findChild<QQuickItem*>("toastAction");
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->isVisible());
    EXPECT_EQ(toastsIn(scene).first()->acceptedMouseButtons(), Qt::NoButton);
}

TEST(TolmarToast, FromAnItemInNoWindowItIsDropped) {
    QuickScene scene(kToastScene);
    QMetaObject::invokeMethod(scene.root(), "loose", Q_ARG(QVariant, "nowhere"));
    EXPECT_TRUE(toastsIn(scene).isEmpty());
    // Dropping the toast has to be quiet as well: a QML warning would mean that the missing window
    // was run into and not handled.
    EXPECT_TRUE(scene.warnings.isEmpty()) << scene.warnings.join('\n').toStdString();
}

TEST(TolmarToast, WithoutAnimationsItShowsAtOnceStaysItsTimeAndGoes) {
    // Set before the scene is built, so that the toast is created with animations already off.
    Motion::setAppMedia(MotionMedia{true});
    QuickScene scene(kToastScene);
    // A short duration keeps the test quick, yet the checks down to the leaving flag have to
    // finish while it is still running.
    const QVariantMap options{{"duration", 150}};
    QMetaObject::invokeMethod(scene.root(), "toast", Q_ARG(QVariant, "quick"), Q_ARG(QVariant, options));
    ASSERT_EQ(toastsIn(scene).size(), 1);
    QQuickItem* toast = toastsIn(scene).first();
    EXPECT_EQ(toast->property("animationDuration").toInt(), 0);
    EXPECT_TRUE(spinUntil([&] { return toast->property("shown").toReal() == 1.0; }));
    QQuickItem* bubble = toast->findChild<QQuickItem*>("toastBubble");
    EXPECT_EQ(bubble->opacity(), 1.0);
    // Bottom edge 96 above the window's bottom, not moved.
    EXPECT_DOUBLE_EQ(bubble->y() + bubble->height(), scene.window()->height() - 96.0);
    EXPECT_FALSE(toast->property("leaving").toBool());
    EXPECT_TRUE(spinUntil([&] { return toastsIn(scene).isEmpty(); }));
    // The setting is static and outlives this scene, so later tests would run without animations
    // if it stayed.
    Motion::setAppMedia(std::nullopt);
}

TEST(TolmarToast, TheActionRunsAndTheToastLeaves) {
    QuickScene scene(R"(
import QtQuick
import Harlix.Design
Item {
    id: root
    property int actions: 0
    function toast() { TolmarToast.show(root, "deleted", { actionLabel: "Undo", onAction: function() { root.actions++ } }) }
})");
    QMetaObject::invokeMethod(scene.root(), "toast");
    ASSERT_EQ(toastsIn(scene).size(), 1);
    QQuickItem* action = toastsIn(scene).first()->findChild<QQuickItem*>("toastAction");
    ASSERT_TRUE(action->isVisible());
    // Emits the button's signal directly, so the test depends on no mouse position. The handler
    // runs within the call, which is why the counter and the leaving flag can be checked right
    // after it.
    QMetaObject::invokeMethod(action, "clicked");
    EXPECT_EQ(scene.root()->property("actions").toInt(), 1);
    EXPECT_TRUE(toastsIn(scene).first()->property("leaving").toBool());
    EXPECT_TRUE(spinUntil([&] { return toastsIn(scene).isEmpty(); }));
}

// The outcome starts as "open" so that a wait can tell when finished has fired. An undefined
// result is turned into "dismissed", and any other result is kept as it came.
const QByteArray kSheetScene = R"(
import QtQuick
import Harlix.Design
Item {
    id: root
    property var outcome: "open"
    property var sheet: null
    Component { id: body; TolmarSheetCard { objectName: "sheetCard"; Text { text: "Body"; height: 80 } } }
    function open() {
        sheet = TolmarSheets.show(body, root, false)
        sheet.finished.connect(function(r) { root.outcome = r === undefined ? "dismissed" : r })
    }
})";

TEST(TolmarSheet, ClosesWithAValueOrNothingWhenDismissed) {
    struct Case {
        const char* name;
        bool dismiss;
        const char* outcome;
    };
    const Case cases[] = {{"closed with a value", false, "picked"}, {"dismissed", true, "dismissed"}};
    for (const Case& c : cases) {
        QuickScene scene(kSheetScene, QSize(400, 700));
        ASSERT_NE(scene.root(), nullptr) << scene.warnings.join('\n').toStdString();
        QMetaObject::invokeMethod(scene.root(), "open");
        QObject* sheet = scene.root()->property("sheet").value<QObject*>();
        ASSERT_NE(sheet, nullptr) << c.name;
        // Closing starts only from a fully opened sheet, so the case does not depend on
        // interrupting the opening.
        EXPECT_TRUE(spinUntil([&] { return sheet->property("opened").toBool(); })) << c.name;
        if (c.dismiss)
            QMetaObject::invokeMethod(sheet, "close");
        else
            QMetaObject::invokeMethod(sheet, "closeWith", Q_ARG(QVariant, QString("picked")));
        EXPECT_TRUE(spinUntil([&] { return scene.root()->property("outcome").toString() != "open"; }))
            << c.name;
        EXPECT_EQ(scene.root()->property("outcome").toString().toStdString(), c.outcome) << c.name;
    }
}

TEST(TolmarSheet, WithoutAnimationsItOpensAtOnceAtTheBottom) {
    Motion::setAppMedia(MotionMedia{true});
    QuickScene scene(kSheetScene, QSize(400, 700));
    QMetaObject::invokeMethod(scene.root(), "open");
    QObject* sheet = scene.root()->property("sheet").value<QObject*>();
    ASSERT_NE(sheet, nullptr);
    // One pass of the event loop takes the place of a wait: a sheet that still animated would not
    // be open yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet->property("opened").toBool());
    const qreal y = sheet->property("y").toReal();
    const qreal h = sheet->property("height").toReal();
    EXPECT_GT(h, 80);
    // The y property is the sheet's top edge, so y plus height must land on the bottom of the 700
    // high scene.
    EXPECT_DOUBLE_EQ(y + h, 700.0);
    QQuickItem* bar = scene.window()->contentItem()->findChild<QQuickItem*>("sheetHandleBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->width(), 40);
    EXPECT_EQ(bar->height(), 4);
    // Closing without animations is at once too.
    QMetaObject::invokeMethod(sheet, "close");
    QCoreApplication::processEvents();
    EXPECT_EQ(scene.root()->property("outcome").toString(), "dismissed");
    Motion::setAppMedia(std::nullopt);
}

// The text is 20 + rows x 100 high: 20 with the default of no rows, 220 with the 2 rows passed to
// show().
const QByteArray kGrowingSheetScene = R"(
import QtQuick
import Harlix.Design
Item {
    id: root
    property var sheet: null
    Component {
        id: body
        TolmarSheetCard { id: card; property int rows: 0; Text { text: "Body"; height: 20 + card.rows * 100 } }
    }
    function open() {
        sheet = TolmarSheets.show(body, root, false, { "rows": 2 })
    }
})";

// A body whose height comes from what it is given has it before the sheet opens, so that the sheet
// rises to that height rather than to its bare one, then jumps.
TEST(TolmarSheet, TheBodyHasWhatItIsGivenBeforeTheSheetOpens) {
    QuickScene scene(kGrowingSheetScene, QSize(400, 700));
    ASSERT_NE(scene.root(), nullptr) << scene.warnings.join('\n').toStdString();
    QMetaObject::invokeMethod(scene.root(), "open");
    QObject* sheet = scene.root()->property("sheet").value<QObject*>();
    ASSERT_NE(sheet, nullptr);
    auto* card = sheet->property("bodyItem").value<QQuickItem*>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->property("rows").toInt(), 2);
    // Read before the event loop runs again, so it is the height the sheet starts out with. Had
    // rows arrived later, it would be built around 20 and not 220.
    const qreal atOpen = sheet->property("height").toReal();
    EXPECT_GT(atOpen, 220);
    EXPECT_TRUE(spinUntil([&] { return sheet->property("opened").toBool(); }));
    // Equal heights before and after opening show that there was no jump on the way.
    EXPECT_DOUBLE_EQ(sheet->property("height").toReal(), atOpen);
    EXPECT_DOUBLE_EQ(sheet->property("y").toReal() + atOpen, 700.0);
}

// The picker's value is an index into the swatches, so 3 selects amber. The locale is fixed in the
// scene, which keeps the expected labels independent of the machine's language.
TEST(AccentPicker, FiveSwatchesInOrderWithTheSelectedOneRingedAndChecked) {
    LookAt at({"seller dark", Brightness::dark, AppAccent::violet, DarkPalette::seller, false});
    QuickScene scene(R"(
import QtQuick
import Harlix.Design
Item {
    id: host
    property int chosen: -1
    AccentPicker { objectName: "picker"; width: 360; value: 3; localeName: "en_US"; onChanged: (a) => host.chosen = a }
})");
    ASSERT_NE(scene.root(), nullptr) << scene.warnings.join('\n').toStdString();
    const char* labels[] = {"Violet", "Blue", "Rose", "Amber", "Cyan"};
    const QRgb lighter[] = {0xFF9D83FF, 0xFF93C5FD, 0xFFF9A8D4, 0xFFFBBF24, 0xFF67E8F9};
    // Starts below any valid position so that the first swatch passes; from then on each one must
    // lie strictly to the right of the one before.
    qreal lastX = -1;
    for (int i = 0; i < 5; ++i) {
        QQuickItem* swatch = scene.find(QStringLiteral("swatch%1").arg(i));
        ASSERT_NE(swatch, nullptr) << i;
        const std::string name = labels[i];
        EXPECT_EQ(swatch->property("label").toString().toStdString(), name);
        EXPECT_EQ(swatch->property("selected").toBool(), i == 3) << name;
        QQuickItem* check = swatch->findChild<QQuickItem*>("swatchCheck");
        EXPECT_EQ(check->isVisible(), i == 3) << name;
        QQuickItem* circle = swatch->findChild<QQuickItem*>("swatchCircle");
        EXPECT_EQ(circle->property("color").value<QColor>().rgba(), lighter[i]) << name;
        const QColor ring = QQmlProperty::read(circle, "border.color").value<QColor>();
        // A swatch that is not selected has a fully transparent border colour, so the ring is
        // judged by its alpha.
        EXPECT_EQ(ring.alpha(), i == 3 ? 255 : 0) << name;
        EXPECT_GT(swatch->mapToScene(QPointF()).x(), lastX) << name;
        lastX = swatch->mapToScene(QPointF()).x();
    }
    // Spread with equal space between: the last one ends at the picker's right inset.
    QQuickItem* last = scene.find("swatch4");
    // A swatch is 36 wide, so mapping x = 36 gives its right edge, which should be at 360 - 16 =
    // 344.
    EXPECT_NEAR(last->mapToScene(QPointF(36, 0)).x(), 360 - 16, 0.5);
    QQuickItem* amber = scene.find("swatch3");
    EXPECT_EQ(amber->findChild<QQuickItem*>("swatchCheck")->property("color").value<QColor>().rgba(),
              0xFF1B1233u);
    QQuickItem* blue = scene.find("swatch1");
    // (18, 18) is the centre of a 36 wide swatch. The changed signal carries the index of the
    // clicked swatch, 1 for blue.
    QTest::mouseClick(scene.window(), Qt::LeftButton, {}, blue->mapToScene(QPointF(18, 18)).toPoint());
    EXPECT_TRUE(spinUntil([&] { return scene.root()->property("chosen").toInt() == 1; }));
    EXPECT_EQ(scene.find("picker")->findChild<QQuickItem*>("accentPickerTitle")->property("text").toString(),
              "Accent color");
}

// The page is pure black so that a pixel whose channels sum to 0 shows that the logo drew nothing
// there.
TEST(BrandLogo, DrawsTheLogoInARoundedSquare) {
    QuickScene scene(R"(
import QtQuick
import Harlix.Design
Rectangle {
    color: "#000000"
    BrandLockup { objectName: "lockup"; width: 300; size: 88; alignment: Qt.AlignHCenter }
})");
    ASSERT_NE(scene.root(), nullptr) << scene.warnings.join('\n').toStdString();
    QQuickItem* logo = scene.find("brandLogo");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->width(), 88);
    // Centring 88 in a width of 300 leaves 106 on the left.
    EXPECT_NEAR(logo->mapToScene(QPointF()).x(), (300 - 88) / 2.0, 0.5);
    const QImage img = scene.frame();
    // The pixel tested one in from the corner has its centre at (1.5, 1.5), about 27.6 from the
    // arc's centre at (21, 21). That is more than the radius of 21, so it lies outside the rounded
    // shape.
    const int x0 = int(logo->mapToScene(QPointF()).x());
    // The corner is cut away (radius 21); the edge's middle is the picture.
    EXPECT_EQ(qRed(img.pixel(x0 + 1, 1)) + qGreen(img.pixel(x0 + 1, 1)) + qBlue(img.pixel(x0 + 1, 1)), 0);
    EXPECT_GT(qBlue(img.pixel(x0 + 44, 2)), 100);
}

}  // namespace
}  // namespace harlix
