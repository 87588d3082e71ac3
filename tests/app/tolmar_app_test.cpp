// The root view as the app shows it: TolmarApp in a QQuickView, offscreen, over a container of
// its own whose boot step answers when the test says. Any QML warning fails the test.
#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app/boot_gate_model.h"
#include "app/root_state.h"
#include "app/screen_host.h"
#include "core/async_result.h"
#include "core/desktop/app_boot.h"
#include "core/l10n/strings.h"
#include "core/providers/app_scope.h"
#include "core/providers/providers.h"
#include "core/state/app_activity.h"
#include "data/api/api_exception.h"
#include "design/theme_switch_fade.h"
#include "design/tolmar_tokens.h"
#include "features/logs/log_buffer.h"
#include "features/settings/settings_providers.h"
#include "features/settings/strings_provider.h"
#include "support/fake_vpn_core.h"
#include "support/line_note_parts.h"
#include "support/qt_app.h"
#include "support/quick_loader.h"
#include "support/test_paths.h"

Q_IMPORT_QML_PLUGIN(Harlix_AppPlugin)

namespace harlix {
namespace {

using test::spinUntil;

const QUrl kRoot(QStringLiteral("qrc:/qt/qml/Harlix/App/TolmarApp.qml"));

// The screens' backend calls reach a closed port and the line note answers at once: the app's
// own addresses are on the internet, whose answers may come after a test has ended.
void stayOffline(ProviderContainer& container) {
    container.override(builtinValuesProvider, [](ProviderRef&) {
        const BuiltinValues& app = BuiltinValues::instance();
        Json values = Json::object();
        for (const char* kept : {"heartbeatKey", "handshakeKey", "downloadHost"}) {
            if (std::optional<Json> v = app.value(kept)) values[kept] = *v;
        }
        values["defaultBackendOrigin"] = "https://127.0.0.1:9";
        return std::make_shared<const BuiltinValues>(values);
    });
    test::answeringLineNotes(container, std::make_shared<QtLineNoteTimers>());
}

class TolmarAppTest : public ::testing::Test {
protected:
    TolmarAppTest() {
        stayOffline(container);
        container.override(appBootProvider, [this](ProviderRef) -> QCoro::Task<Computed<bool>> {
            const Computed<bool>& outcome = co_await answer;
            Computed<bool> copy = outcome;
            co_return copy;
        });
        AppScope::set(&container);
    }
    ~TolmarAppTest() override {
        loader.reset();
        if (!answer.isSet()) answer.set(Computed<bool>::failed("test over"));
        AppScope::set(nullptr);
        TolmarTokens::active = Brightness::dark;
        TolmarTokens::activeAccent = AppAccent::violet;
        TolmarTokens::darkPalette = DarkPalette::classic;
        TolmarTokens::simpleTheme = false;
        apiErrorsInPersian = false;
        QLocale::setDefault(systemLocale);
    }

    test::QuickLoader& load() {
        loader = std::make_unique<test::QuickLoader>(kRoot, QSize(1100, 700));
        return *loader;
    }
    // Shown means in the tree, visible and fully faded in.
    bool shown(const char* name) {
        QQuickItem* item = loader->find(name);
        if (!item || !item->isVisible()) return false;
        for (QQuickItem* at = item; at; at = at->parentItem())
            if (at->opacity() < 1.0) return false;
        return true;
    }
    bool gone(const char* name) { return loader->find(name) == nullptr; }
    RootState* root() {
        return loader->engine().singletonInstance<RootState*>(qmlTypeId("Harlix.App", 1, 0, "Root"));
    }
    std::shared_ptr<SettingsController> settings() { return container.get(settingsProvider); }

    const QLocale systemLocale;
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    test::ScopedFakeCore core{VpnState::disconnected};
    AsyncResult<Computed<bool>> answer;
    ProviderContainer container;
    std::unique_ptr<test::QuickLoader> loader;
};

TEST_F(TolmarAppTest, LoadsWithEveryLayerAndShowsTheSplashWhileTheBootRuns) {
    test::QuickLoader& view = load();
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    ASSERT_TRUE(spinUntil([&] { return shown("splashScreen"); }));
    EXPECT_TRUE(gone("onboardingScreen"));
    EXPECT_TRUE(gone("dashboardScreen"));
    // From the gate up to the root, outermost last.
    QStringList chain;
    for (QQuickItem* at = view.require("authGate"); at; at = at->parentItem())
        if (!at->objectName().isEmpty()) chain << at->objectName();
    const QStringList order = {"authGate",       "pageBody",        "homeRoute",        "rootNavigator",
                               "textScaleLayer", "titleBarInset",   "auroraBackground", "glassConfig",
                               "tickerSwitch",   "themeSwitchFade", "tolmarApp"};
    EXPECT_EQ(chain, order) << chain.join(" < ").toStdString();
    EXPECT_EQ(view.require("splashLockup")->property("size").toReal(), 88);
    QQuickItem* ring = view.require("splashProgress");
    EXPECT_EQ(ring->size(), QSizeF(26, 26));
    EXPECT_DOUBLE_EQ(ring->property("stroke").toReal(), 2.4);
    // The navigator's overlay reaches code without a view.
    EXPECT_EQ(container.get(rootNavigatorKey)->overlay, view.require("rootOverlay"));
    EXPECT_DOUBLE_EQ(view.require("textScaleLayer")->property("textScale").toReal(), root()->textScale());
}

// The root's own tree is the layers and the background, in the look the settings give; the
// navigator and its gate are made after the first frame.
TEST_F(TolmarAppTest, TheFirstFrameIsTheBackgroundInTheStoredLookAndTheGateComesAfter) {
    test::guiApp();
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        SCOPED_TRACE(memberName(mode).toStdString());
        test::await(settings()->setThemeMode(mode));
        const bool dark = mode != ThemeMode::light;
        test::QuickLoader& view = load();
        ASSERT_TRUE(view.loaded());
        EXPECT_EQ(view.find("rootNavigator"), nullptr);
        EXPECT_EQ(view.find("authGate"), nullptr);
        EXPECT_EQ(view.require("auroraBackground")->property("dark").toBool(), dark);
        EXPECT_EQ(view.require<ThemeSwitchFade>("themeSwitchFade")->dark(), dark);
        ASSERT_TRUE(view.waitFrame());
        const QImage frame = view.view()->grabWindow();
        EXPECT_EQ(frame.pixelColor(4, 4).lightness() > 128, !dark);
        ASSERT_TRUE(spinUntil([&] { return shown("splashScreen"); }));
        EXPECT_EQ(frame.pixelColor(4, 4), view.view()->grabWindow().pixelColor(4, 4));
        loader.reset();
    }
}

// While the start-up adds the fonts off the GUI thread, frames show the background alone; the
// screens, whose text needs the fonts, come once they are in.
TEST_F(TolmarAppTest, TheScreensWaitForTheFontsTheStartUpIsAdding) {
    struct Release {
        ~Release() { RootState::fontsAdded(); }
    } release;
    RootState::holdForFonts();
    test::QuickLoader& view = load();
    ASSERT_TRUE(view.loaded());
    EXPECT_FALSE(root()->fontsIn());
    answer.set(Computed<bool>{false, {}});
    for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(view.waitFrame());
    EXPECT_EQ(view.find("rootNavigator"), nullptr);
    RootState::fontsAdded();
    EXPECT_TRUE(root()->fontsIn());
    EXPECT_TRUE(spinUntil([&] { return shown("dashboardScreen"); }));
}

// The dashboard is compiled and made while the gate still shows the splash or nothing; once it
// shows, the keys reach it.
TEST_F(TolmarAppTest, TheScreenTheGateOpensOnHasTheFocus) {
    test::QuickLoader& view = load();
    ASSERT_TRUE(view.loaded());
    answer.set(Computed<bool>{false, {}});
    ASSERT_TRUE(spinUntil([&] { return shown("dashboardScreen"); }));
    QQuickItem* dashboard = view.require("dashboardView");
    ASSERT_NE(dashboard, nullptr);
    ASSERT_TRUE(spinUntil([&] { return dashboard->hasActiveFocus(); }));
    QQuickItem* focused = view.view()->activeFocusItem();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused == dashboard || dashboard->isAncestorOf(focused));
}

TEST_F(TolmarAppTest, EachBootOutcomeReachesItsScreen) {
    struct Case {
        const char* name;
        Computed<bool> outcome;
        const char* screen;
        const char* other;
    };
    const Case cases[] = {
        {"first use shows the wizard", Computed<bool>{true, {}}, "onboardingScreen", "dashboardScreen"},
        {"finished onboarding shows the dashboard", Computed<bool>{false, {}}, "dashboardScreen",
         "onboardingScreen"},
        {"a failed boot step shows the dashboard", Computed<bool>::failed("boom"), "dashboardScreen",
         "onboardingScreen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh container and view per outcome: the boot step runs once per container.
        loader.reset();
        AppScope::set(nullptr);
        auto own = std::make_unique<ProviderContainer>();
        stayOffline(*own);
        AsyncResult<Computed<bool>> gate;
        own->override(appBootProvider, [&gate](ProviderRef) -> QCoro::Task<Computed<bool>> {
            const Computed<bool>& outcome = co_await gate;
            Computed<bool> copy = outcome;
            co_return copy;
        });
        AppScope::set(own.get());
        {
            test::QuickLoader& view = load();
            ASSERT_TRUE(view.loaded());
            ASSERT_TRUE(spinUntil([&] { return shown("splashScreen"); }));
            gate.set(c.outcome);
            EXPECT_TRUE(spinUntil([&] { return shown(c.screen); }));
            EXPECT_TRUE(spinUntil([&] { return gone("splashScreen"); }));
            EXPECT_TRUE(gone(c.other));
            EXPECT_TRUE(gone("errorView"));
        }
        loader.reset();
        AppScope::set(&container);
    }
}

TEST_F(TolmarAppTest, FinishingTheWizardCrossFadesToTheDashboard) {
    test::QuickLoader& view = load();
    ASSERT_TRUE(view.loaded());
    answer.set(Computed<bool>{true, {}});
    ASSERT_TRUE(spinUntil([&] { return shown("onboardingScreen"); }));
    // The wizard's Start, then its Skip on the next page.
    const auto click = [&](QQuickItem* button) {
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(view.view(), Qt::LeftButton, {}, centre.toPoint());
    };
    QQuickItem* button = view.require("onbPrimaryButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Start"));
    ASSERT_TRUE(view.waitFrame());
    click(button);
    QQuickItem* skip = view.require("onbSkipButton");
    ASSERT_NE(skip, nullptr);
    ASSERT_TRUE(spinUntil([&] { return skip->isEnabled() && skip->isVisible(); }));
    click(skip);
    ASSERT_TRUE(spinUntil([&] { return container.get(onboardingClosedProvider); }));
    // Both are there while the one fades into the other.
    EXPECT_TRUE(spinUntil([&] {
        QQuickItem* dashboard = view.find("dashboardSlot");
        QQuickItem* onboarding = view.find("onboardingSlot");
        return dashboard->opacity() > 0 && dashboard->opacity() < 1 && onboarding->opacity() > 0 &&
               view.find("onboardingScreen");
    }));
    EXPECT_TRUE(spinUntil([&] { return shown("dashboardScreen"); }));
    EXPECT_TRUE(spinUntil([&] { return gone("onboardingScreen"); }));
    // The real home, with its connect screen, not a stand-in; the keys go to it, not to the
    // wizard that had them.
    EXPECT_TRUE(spinUntil([&] { return shown("dashboardView") && view.find("connectScreen"); }));
    EXPECT_TRUE(spinUntil([&] { return view.require("dashboardView")->hasActiveFocus(); }));
}

// A view that goes takes its screens with it there and then, while the engine that made them and
// the container their parts came from are still there: left to a later turn of the loop, the
// dashboard and its parts outlived both, and their timers ran on over freed state.
TEST_F(TolmarAppTest, AViewGoneTakesItsScreensWithIt) {
    for (const bool wizard : {false, true}) {
        SCOPED_TRACE(wizard ? "the wizard" : "the dashboard");
        loader.reset();
        AppScope::set(nullptr);
        auto own = std::make_unique<ProviderContainer>();
        stayOffline(*own);
        own->override(appBootProvider, [wizard](ProviderRef) -> QCoro::Task<Computed<bool>> {
            co_return Computed<bool>{wizard, {}};
        });
        AppScope::set(own.get());
        const char* name = wizard ? "onboardingScreen" : "dashboardScreen";
        QPointer<QQuickItem> screen;
        {
            test::QuickLoader& view = load();
            ASSERT_TRUE(view.loaded());
            ASSERT_TRUE(spinUntil([&] { return shown(name); }));
            screen = view.find(name);
        }
        loader.reset();
        EXPECT_TRUE(screen.isNull());
        AppScope::set(&container);
    }
}

TEST_F(TolmarAppTest, AScreenThatDoesNotBuildShowsTheErrorViewLoggedOnceAndRedacted) {
    // The file's path holds a link's id, which the failure's text names.
    const std::string secret = "1b671a64-40d5-491e-99b0-da01ff1f3341";
    const auto folder = dir / secret;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Broken.qml") << "import QtQuick\nItem { noSuchProperty: 1 }\n";
    test::QuickLoader& view = load();
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(spinUntil([&] { return view.find("authGate"); }));
    view.require("authGate")
        ->setProperty("dashboardSource",
                      QUrl::fromLocalFile(QString::fromStdString((folder / "Broken.qml").string())));
    LogBuffer::current()->clear();
    answer.set(Computed<bool>{false, {}});
    ASSERT_TRUE(spinUntil([&] { return shown("errorView"); }));
    EXPECT_TRUE(gone("dashboardScreen"));
    QQuickItem* text = view.require("errorText");
    const QString shownText = text->property("text").toString();
    EXPECT_TRUE(shownText.startsWith(QChar(0x200E)));
    EXPECT_TRUE(shownText.contains(QStringLiteral("noSuchProperty"))) << shownText.toStdString();
    EXPECT_FALSE(shownText.contains(QString::fromStdString(secret))) << shownText.toStdString();
    EXPECT_EQ(text->property("color").value<QColor>(), QColor::fromRgba(0xFFFF6B6B));
    EXPECT_EQ(text->property("font").value<QFont>().pixelSize(), 12);
    EXPECT_DOUBLE_EQ(text->property("lineHeight").toReal(), 1.4);
    EXPECT_EQ(view.require("errorView")->property("color").value<QColor>(), TolmarTokens::background());

    LogBuffer::current()->flushNow();
    int logged = 0;
    for (const LogEntry& e : *LogBuffer::current()->state())
        if (e.text.contains(QStringLiteral("a screen failed to build"))) {
            ++logged;
            EXPECT_FALSE(e.text.contains(QString::fromStdString(secret)));
        }
    EXPECT_EQ(logged, 1);
}

TEST_F(TolmarAppTest, EveryRebuildWritesTheLookAndTheServerErrorLanguage) {
    test::QuickLoader& view = load();
    ASSERT_TRUE(view.loaded());
    auto* fade = view.require<ThemeSwitchFade>("themeSwitchFade");
    ASSERT_NE(fade, nullptr);
    test::await(settings()->loaded());
    const int before = root()->rebuilds();

    test::await(settings()->setThemeMode(ThemeMode::light));
    ASSERT_TRUE(spinUntil([&] { return !fade->dark(); }));
    EXPECT_EQ(TolmarTokens::active, Brightness::light);
    EXPECT_FALSE(root()->theme().dark);

    test::await(settings()->setAccent(AppAccent::cyan));
    EXPECT_EQ(TolmarTokens::activeAccent, AppAccent::cyan);
    EXPECT_EQ(fade->accent(), static_cast<int>(AppAccent::cyan));
    test::await(settings()->setDarkPalette(DarkPalette::blue));
    EXPECT_EQ(TolmarTokens::darkPalette, DarkPalette::blue);
    test::await(settings()->setSimpleTheme(true));
    EXPECT_TRUE(TolmarTokens::simpleTheme);

    // A rebuild for the language alone writes the look again over whatever was there.
    TolmarTokens::activeAccent = AppAccent::violet;
    TolmarTokens::active = Brightness::dark;
    test::await(settings()->setLanguage(AppLanguage::fa));
    EXPECT_TRUE(apiErrorsInPersian);
    EXPECT_TRUE(root()->rightToLeft());
    // Popups and toasts lie outside the mirrored tree and read the application's direction.
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(TolmarTokens::activeAccent, AppAccent::cyan);
    EXPECT_EQ(TolmarTokens::active, Brightness::light);
    test::await(settings()->setLanguage(AppLanguage::en));
    EXPECT_FALSE(apiErrorsInPersian);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(root()->rebuilds(), before + 6);
}

// Views that read the default locale or Qt.uiLanguage follow the app's language setting, not the
// system's.
TEST_F(TolmarAppTest, TheViewsSpeakTheAppsLanguage) {
    test::QuickLoader& view = load();
    ASSERT_TRUE(view.loaded());
    test::await(settings()->loaded());
    for (AppLanguage language : {AppLanguage::fa, AppLanguage::de, AppLanguage::en}) {
        SCOPED_TRACE(memberName(language).toStdString());
        test::await(settings()->setLanguage(language));
        ASSERT_TRUE(spinUntil([&] { return root()->localeName() == container.get(localeProvider)->name(); }));
        EXPECT_EQ(QLocale().name(), root()->localeName());
        EXPECT_EQ(view.engine().uiLanguage(), root()->localeName());
        EXPECT_EQ(Strings(QLocale()).t("ping"), container.get(stringsProvider)->t("ping"));
    }
}

TEST_F(TolmarAppTest, AnimationsStopWhileTheWindowIsNotShown) {
    test::QuickLoader& view = load();
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(spinUntil([&] { return shown("splashScreen"); }));
    QObject* spin = view.require("splashProgress")->findChild<QObject*>("splashSpin");
    ASSERT_NE(spin, nullptr);
    EXPECT_TRUE(spin->property("running").toBool());
    // Minimised, then restored; a lost focus alone keeps the animations.
    AppActivity::windowBlurred();
    EXPECT_TRUE(spin->property("running").toBool());
    AppActivity::windowHidden();
    EXPECT_FALSE(view.require("tickerSwitch")->property("ticking").toBool());
    EXPECT_FALSE(spin->property("running").toBool());
    AppActivity::windowShown();
    EXPECT_TRUE(spin->property("running").toBool());
}

// The error view alone: short text in the middle, long text scrolls, left to right in Persian.
TEST(ErrorView, CentresShortTextAndScrollsLongText) {
    ProviderContainer container;
    AppScope::set(&container);
    struct Case {
        const char* name;
        QByteArray text;
        bool scrolls;
    };
    const Case cases[] = {
        {"one line", "\"failed\"", false},
        {"two hundred lines", "\"a line of failure\\n\".repeat(200)", true},
    };
    for (const Case& c : cases) {
        test::QuickLoader view("import QtQuick\nimport Harlix.App\nErrorView { text: " + c.text + " }",
                               QSize(400, 300));
        ASSERT_TRUE(view.loaded()) << c.name;
        auto* scroller = view.require<QQuickItem>("errorScroller");
        QQuickItem* text = view.require("errorText");
        const qreal contentHeight = scroller->property("contentHeight").toReal();
        EXPECT_EQ(contentHeight > scroller->height(), c.scrolls) << c.name;
        if (!c.scrolls) {
            EXPECT_NEAR(text->y() + text->height() / 2, 150, 1) << c.name;
        }
    }
    EXPECT_EQ(ScreenHost::leftToRight(QStringLiteral("a\nb")),
              QString(QChar(0x200E)) + "a\n" + QChar(0x200E) + "b");
    AppScope::set(nullptr);
}

// A file compiled ahead is made from that compilation, whether it has finished when the host is
// asked to show it or not, and even when the host stops looking ahead in the same turn (the gate
// does both at once as the dashboard comes). A screen is whole before it is shown.
TEST(ScreenHostAhead, ShowsTheFileCompiledAheadReadyOrNot) {
    test::guiApp();
    const test::TempDir dir;
    const auto write = [&](const char* name, const char* text) {
        std::ofstream(dir.path() / name) << text;
        return QUrl::fromLocalFile(QString::fromStdString((dir.path() / name).string()));
    };
    const QUrl good =
        write("Good.qml", "import QtQuick\nRectangle { objectName: \"made\"; color: \"red\" }\n");
    const QUrl other = write("Other.qml", "import QtQuick\nItem { objectName: \"other\" }\n");
    const QUrl broken = write("Broken.qml", "import QtQuick\nItem { noSuchProperty: 1 }\n");
    struct Case {
        const char* name;
        QUrl ahead, source;
        bool waitFirst;    // the compilation has finished before the source is set
        bool dropAhead;    // the host stops looking ahead right after
        const char* made;  // the screen's objectName, or null for a failure
    };
    const Case cases[] = {
        {"compiled before it is asked for", good, good, true, false, "made"},
        {"asked for while compiling", good, good, false, false, "made"},
        {"asked for while compiling, then no longer ahead", good, good, false, true, "made"},
        {"compiled, then no longer ahead", good, good, true, true, "made"},
        {"another file than the one ahead", good, other, false, false, "other"},
        {"a file that does not build", broken, broken, false, false, nullptr},
    };
    for (const Case& c : cases) {
        test::QuickLoader view("import QtQuick\nimport Harlix.App\nScreenHost { objectName: \"host\" }",
                               QSize(300, 200));
        ASSERT_TRUE(view.loaded()) << c.name;
        auto* host = qobject_cast<ScreenHost*>(view.root());
        ASSERT_TRUE(host) << c.name;
        host->setAhead(c.ahead);
        if (c.waitFirst) {
            ASSERT_TRUE(spinUntil([&] { return host->aheadCompiled(); })) << c.name;
        }
        host->setSource(c.source);
        if (c.dropAhead) host->setAhead(QUrl());
        // Made a slice at a time between frames, never within the call.
        EXPECT_FALSE(host->made()) << c.name;
        ASSERT_TRUE(spinUntil([&] { return host->made(); })) << c.name;
        if (c.made) {
            EXPECT_EQ(host->screen()->objectName(), QString::fromLatin1(c.made)) << c.name;
            EXPECT_EQ(host->screen()->size(), QSizeF(300, 200)) << c.name;
            EXPECT_TRUE(host->screen()->isVisible()) << c.name;
            EXPECT_TRUE(host->failure().isEmpty()) << c.name;
        } else {
            EXPECT_FALSE(host->screen()) << c.name;
            EXPECT_TRUE(host->failure().contains(QStringLiteral("noSuchProperty"))) << c.name;
        }
        view.takeWarnings();
    }
    // A host gone while its screen is half made takes the half with it.
    for (const bool ahead : {false, true}) {
        auto view = std::make_unique<test::QuickLoader>(
            "import QtQuick\nimport Harlix.App\nScreenHost { objectName: \"host\" }", QSize(300, 200));
        auto* host = qobject_cast<ScreenHost*>(view->root());
        ASSERT_TRUE(host);
        if (ahead) host->setAhead(good);
        host->setSource(good);
        QCoreApplication::processEvents();
        view.reset();
        QCoreApplication::processEvents();
    }
}

}  // namespace
}  // namespace harlix
