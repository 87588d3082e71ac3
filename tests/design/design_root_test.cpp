// The root view's side of the looks, through a QML root that does what the app's root does:
// the statics it writes, the theme in force, the navigation bar's colour and what every route
// lies below.
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <cstdlib>

#include "design/motion.h"
#include "design/surfaces.h"
#include "design/theme_switch_fade.h"
#include "design/tolmar_theme.h"
#include "design/tolmar_tokens.h"
#include "support/quick_scene.h"
#include "support/test_paths.h"

// Pulls the statically linked design module into this executable, so that `import Harlix.Design`
// resolves in the root's QML and in the page built from a string below.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)

namespace harlix {
namespace {

using test::spinUntil;

// Compares channel by channel and ignores alpha. With a tolerance of 3 a wanted red of 0x20 (32)
// accepts 29 to 35.
bool near(QRgb got, const QColor& want, int tolerance = 2) {
    return std::abs(qRed(got) - want.red()) <= tolerance &&
           std::abs(qGreen(got) - want.green()) <= tolerance &&
           std::abs(qBlue(got) - want.blue()) <= tolerance;
}

// Loads a fresh QML root for each test. A failed load leaves window_ null, so a test has to assert
// window_ before it calls find() or pixel(), which dereference it unchecked.
class DesignRoot : public ::testing::Test {
protected:
    DesignRoot() {
        test::addQtQmlImportPath(engine_);
        // Connected before load(), so that errors raised while the root is loading are collected
        // too; the tests print them when window_ is null.
        QObject::connect(&engine_, &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const QQmlError& e : list) warnings_ << e.toString();
        });
        engine_.load(QUrl::fromLocalFile(
            QString::fromStdString((test::sourceDir() / "tests/design/qml/DesignTestRoot.qml").string())));
        if (!engine_.rootObjects().isEmpty())
            window_ = qobject_cast<QQuickWindow*>(engine_.rootObjects().first());
    }
    // The look lives in statics that outlast the fixture. Without this reset the palette or theme
    // one test leaves behind would reach the next test in the same process.
    ~DesignRoot() override {
        TolmarTokens::active = Brightness::dark;
        TolmarTokens::activeAccent = AppAccent::violet;
        TolmarTokens::darkPalette = DarkPalette::classic;
        TolmarTokens::simpleTheme = false;
    }

    QQuickItem* find(const char* name) const {
        return test::QuickScene::findItem(window_->contentItem(), name);
    }
    // Grabs the whole window on each call. The coordinates count pixels of the grabbed image,
    // which match item units only at a device pixel ratio of 1.
    QRgb pixel(int x, int y) const { return window_->grabWindow().pixel(x, y); }

    // The comma expression creates the application and then yields true. Members are initialised
    // in declaration order, so this one has to stay above engine_.
    bool app_ = (test::guiApp(), true);  // before the engine, which needs the application
    // Declared before engine_ and so destroyed after it: a warning emitted while the engine is
    // torn down still finds the list alive.
    QStringList warnings_;
    QQmlApplicationEngine engine_;
    QQuickWindow* window_ = nullptr;
};

TEST_F(DesignRoot, EveryBuildWritesTheLookAndPicksTheTheme) {
    ASSERT_NE(window_, nullptr) << warnings_.join('\n').toStdString();
    struct Case {
        const char* name;
        const char* themeMode;
        int accent;
        int palette;
        bool simple;
        Brightness active;
    };
    const Case cases[] = {
        {"light rose with the seller palette and simple theme", "light", 2, 2, true, Brightness::light},
        {"dark cyan blue", "dark", 4, 1, false, Brightness::dark},
        {"a theme mode that is not light is dark", "system", 0, 0, false, Brightness::dark},
    };
    // The cases share one window, so each sets all four properties; one left out would keep the
    // value of the case before. No event loop turn comes between the writes and the checks, so the
    // root has to update the statics as its properties change.
    for (const Case& c : cases) {
        window_->setProperty("themeMode", c.themeMode);
        window_->setProperty("accent", c.accent);
        window_->setProperty("palette", c.palette);
        window_->setProperty("simpleTheme", c.simple);
        EXPECT_EQ(TolmarTokens::active, c.active) << c.name;
        EXPECT_EQ(static_cast<int>(TolmarTokens::activeAccent), c.accent) << c.name;
        EXPECT_EQ(static_cast<int>(TolmarTokens::darkPalette), c.palette) << c.name;
        EXPECT_EQ(TolmarTokens::simpleTheme, c.simple) << c.name;
        const auto theme = window_->property("theme").value<TolmarTheme>();
        // The same integer is the root's property value, the enum's value and the index into the
        // table, so reordering kAppAccents or kDarkPalettes without the enum breaks these checks.
        const auto accent = kAppAccents[static_cast<std::size_t>(c.accent)];
        const auto palette = kDarkPalettes[static_cast<std::size_t>(c.palette)];
        // The palette counts only in the dark theme. In the light case darkPalette is still
        // written as 2, yet the theme in force has to equal one built with the classic palette.
        EXPECT_EQ(theme, buildTolmarTheme(c.active, accent,
                                          c.active == Brightness::dark ? palette : DarkPalette::classic))
            << c.name;
        // Both themes are kept built whichever is in force, so the dark one carries the chosen
        // palette even while the light look is active.
        EXPECT_EQ(window_->property("lightTheme").value<TolmarTheme>(),
                  buildTolmarTheme(Brightness::light, accent))
            << c.name;
        EXPECT_EQ(window_->property("darkTheme").value<TolmarTheme>(),
                  buildTolmarTheme(Brightness::dark, accent, palette))
            << c.name;
        EXPECT_EQ(window_->property("navigationBarColor").value<QColor>(),
                  AuroraBackground::bottomColor(c.active, c.simple))
            << c.name;
        EXPECT_EQ(window_->property("lightStatusIcons").toBool(), c.active == Brightness::dark) << c.name;
    }
}

TEST_F(DesignRoot, RoutesLieBelowTheGlassConfigAndTheBackgroundAndTheFadeAboveThem) {
    ASSERT_NE(window_, nullptr) << warnings_.join('\n').toStdString();
    QQuickItem* card = find("homeCard");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->property("reduce").toBool());
    // From the card up: the page, the navigator, the inset, the background, the glass settings,
    // the ticker switch, the fade.
    QStringList chain;
    // Walks the visual parents and skips items without an objectName, so an unnamed wrapper may be
    // added between two layers without upsetting the order.
    for (QQuickItem* at = card; at; at = at->parentItem())
        if (!at->objectName().isEmpty()) chain << at->objectName();
    const QStringList order = {"homeCard",    "pageBody",      "homePage",
                               "navigator",   "titleBarInset", "auroraBackground",
                               "glassConfig", "tickerSwitch",  "themeSwitchFade"};
    // Only the first nine names are compared; whatever lies above the fade is left open.
    EXPECT_EQ(chain.mid(0, order.size()), order) << chain.join(" < ").toStdString();
    EXPECT_DOUBLE_EQ(window_->property("clampedTextScale").toReal(), 1.0);
    // A scale of 1.6 is over the limit and has to come back as 1.2.
    window_->setProperty("textScale", 1.6);
    EXPECT_DOUBLE_EQ(window_->property("clampedTextScale").toReal(), 1.2);
}

TEST_F(DesignRoot, AChangedSettingCrossFadesAndRepaintsTheBackground) {
    ASSERT_NE(window_, nullptr) << warnings_.join('\n').toStdString();
    auto* fade = qobject_cast<ThemeSwitchFade*>(find("themeSwitchFade"));
    ASSERT_NE(fade, nullptr);
    ASSERT_TRUE(spinUntil([&] { return window_->isExposed(); }));
    // The middle of the left edge is the classic dark page.
    EXPECT_TRUE(near(pixel(1, 320), QColor::fromRgba(0xFF201A3A), 3));
    // The spy has to exist before the property changes, or a lookApplied emitted at once would be
    // missed and the wait below would time out.
    QSignalSpy applied(fade, &ThemeSwitchFade::lookApplied);
    window_->setProperty("palette", 1);
    ASSERT_TRUE(spinUntil([&] { return applied.count() == 1; }));
    EXPECT_TRUE(applied.first().first().toBool());
    // Sampling during the fade would catch a mix of both looks. The old colour cannot pass the
    // checks that follow: its red is 0x20 against 0x15, 11 apart with a tolerance of 1.
    ASSERT_TRUE(spinUntil([&] { return !fade->fading(); }));
    EXPECT_TRUE(near(pixel(1, 320), QColor::fromRgba(0xFF151E27), 1));
    EXPECT_TRUE(near(pixel(1, 1), QColor::fromRgba(0xFF151E27), 1));  // flat: no aurora at the top
}

TEST_F(DesignRoot, APushedPageFadesThroughItsBackdrop) {
    ASSERT_NE(window_, nullptr) << warnings_.join('\n').toStdString();
    QQmlComponent page(&engine_);
    page.setData(
        "import QtQuick\nimport Harlix.Design\n"
        "TolmarPage { objectName: \"second\"; GlassCard { objectName: \"secondCard\"; width: 50; height: 50 "
        "} }",
        QUrl("qrc:/second.qml"));
    ASSERT_TRUE(page.isReady()) << page.errorString().toStdString();
    QVariant pushed;
    // Functions written in QML take and return QVariant when called through the meta-object, hence
    // the wrapped argument and result.
    QMetaObject::invokeMethod(window_, "pushPage", Q_RETURN_ARG(QVariant, pushed),
                              Q_ARG(QVariant, QVariant::fromValue(&page)));
    auto* second = pushed.value<QQuickItem*>();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(spinUntil([&] { return second->property("transition").toReal() > 0.05; }));
    // The checks below describe the resting state, with the body at full opacity and size and the
    // backdrop hidden, so they have to wait until the transition reaches 1.
    ASSERT_TRUE(spinUntil([&] { return second->property("transition").toReal() >= 1.0; }));
    QQuickItem* body = second->findChild<QQuickItem*>("pageBody");
    EXPECT_DOUBLE_EQ(body->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(body->scale(), 1.0);
    EXPECT_FALSE(second->findChild<QQuickItem*>("pageBackdrop")->isVisible());
    // Its card was made before the page entered the window, and still takes the reduced form.
    EXPECT_TRUE(test::QuickScene::findItem(second, "secondCard")->property("reduce").toBool());
}

}  // namespace
}  // namespace harlix
