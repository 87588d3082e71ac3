// The wizard's view offscreen over the real settings on a temporary store: it loads without a
// warning, only the current page takes input and is exposed, its buttons are named by their
// texts, a click on Skip finishes it once, and in Persian it is mirrored and speaks Persian.
#include "core/app_storage.h"
#include "core/l10n/strings.h"
#include "core/providers/app_scope.h"
#include "design/motion.h"
#include "features/onboarding/onboarding_state.h"
#include "features/settings/settings_controller.h"
#include "support/quick_loader.h"
#include "support/test_paths.h"

#include <QQmlContext>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

// QML modules linked statically have to be imported by their plugin class, otherwise the linker
// may drop them and the scene's import of Harlix.Onboarding would not resolve.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_OnboardingPlugin)

namespace harlix {
namespace {

using test::QuickLoader;
using test::spinUntil;

// The width of 420 is relied on below: the strip's offset is counted in steps of 420, and 210 is
// the middle of the window. Change them together.
const QByteArray kScene =
    "import QtQuick\nimport Harlix.Onboarding\n"
    "Item { width: 420; height: 760\n"
    "  OnboardingWizard { objectName: \"wizard\"; anchors.fill: parent } }\n";

// Accessible is an attached property, so its name can be resolved only through the item's QML
// context, where the import is known. Passing "name" reads Accessible.name.
QVariant accessible(QQuickItem* item, const char* name) {
    return QQmlProperty(item, QStringLiteral("Accessible.") + QLatin1String(name), qmlContext(item)).read();
}

// The wizard finds its parts through the application scope, so the fixture puts its own container
// there with the parts provider overridden. A test sets the stored page before it builds the view,
// and the wizard then opens on that page.
class OnboardingWizardView : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApp();
        // This setting is shared by the whole process. The strip can be checked at its final place
        // after one frame because nothing animates, and TearDown clears it again for other tests.
        Motion::setAppMedia(MotionMedia{true});
        storage = std::make_shared<AppStorage>();
        auto store = storage;
        settings = SettingsController::create([store] { return store; });
        QCoro::waitFor(settings->loaded());
        OnboardingParts parts;
        parts.container = &container;
        parts.settings = settings;
        parts.changeMode = [](ConnectionMode) {};
        parts.requestNotifications = []() -> QCoro::Task<bool> { co_return false; };
        // The override has to be in place before a scene is loaded, since the wizard asks for its
        // parts then. The lambda keeps its own copy, as the local parts ends with SetUp.
        container.override(onboardingPartsProvider,
                           [parts](ProviderRef&) { return std::make_shared<const OnboardingParts>(parts); });
        AppScope::set(&container);
    }
    // The container is a member and is destroyed after this, so the scope has to let go of it
    // first.
    void TearDown() override {
        AppScope::set(nullptr);
        Motion::setAppMedia(std::nullopt);
    }
    static OnboardingState* stateOf(QuickLoader& view) {
        return view.require(QStringLiteral("wizard"))->property("wizardState").value<OnboardingState*>();
    }
    // The click goes to a point in the window, not to the item, so it reaches whatever takes input
    // there. The item must already be laid out, which is why the tests wait for a frame first.
    static void click(QuickLoader& view, QQuickItem* item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(view.view(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<SettingsController> settings;
    ProviderContainer container;
};

TEST_F(OnboardingWizardView, OnlyTheCurrentPageTakesInputAndIsExposed) {
    QuickLoader view(kScene, QSize(420, 760));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    auto* primary = view.require(QStringLiteral("onbPrimaryButton"));
    auto* skip = view.require(QStringLiteral("onbSkipButton"));
    ASSERT_TRUE(primary && skip);
    EXPECT_EQ(accessible(primary, "name").toString(), QStringLiteral("Start"));
    EXPECT_FALSE(skip->isVisible()) << "no skip on the welcome page";
    const char* pages[] = {"welcome", "language", "theme", "mode", "ready"};
    // At each stop all five pages are checked, so exactly one is enabled and exposed. The strip
    // moves left by one width per page, for example to -1260 at index 3, mode.
    for (int at = 0; at < 5; ++at) {
        SCOPED_TRACE(pages[at]);
        for (int i = 0; i < 5; ++i) {
            auto* page = view.require(QStringLiteral("onbPage_") + QLatin1String(pages[i]));
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->isEnabled(), i == at);
            EXPECT_EQ(accessible(page, "ignored").toBool(), i != at);
        }
        // Without animations the strip jumps to the page.
        EXPECT_DOUBLE_EQ(view.require(QStringLiteral("onbStrip"))->x(), -at * 420.0);
        // The same primary button serves all the pages, so the pointer found at the start stays in
        // use. It is not clicked on the last page, where it would finish the wizard.
        if (at < 4) {
            click(view, primary);
            ASSERT_TRUE(view.waitFrame());
        }
    }
    EXPECT_EQ(accessible(primary, "name").toString(), QStringLiteral("Add"));
    EXPECT_EQ(accessible(view.require(QStringLiteral("onbSecondaryButton")), "name").toString(),
              QStringLiteral("Not now"));
}

TEST_F(OnboardingWizardView, AClickOnSkipFinishesOnceAfterTheWrite) {
    container.set(_onbPageProvider, 2);
    QuickLoader view(kScene, QSize(420, 760));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    // The wizard is a QML type whose done signal has no C++ member to point at, so the spy has to
    // use the signal's text form.
    QSignalSpy done(view.require(QStringLiteral("wizard")), SIGNAL(done()));
    auto* skip = view.require(QStringLiteral("onbSkipButton"));
    ASSERT_TRUE(skip->isVisible());
    EXPECT_EQ(accessible(skip, "name").toString(), QStringLiteral("Skip"));
    click(view, skip);
    click(view, skip);
    ASSERT_TRUE(spinUntil([&] { return done.count() > 0; }));
    // The first announcement has arrived by now. The extra wait gives the second click time to
    // cause another, which the count of one would then reveal.
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(settings->needsOnboarding());
}

// Page 2 is theme. Dark blue and dark share the dark mode and differ in the palette, so checking
// both cards shows that the choice is exclusive.
TEST_F(OnboardingWizardView, APickedLookIsAppliedAndItsCardChecked) {
    container.set(_onbPageProvider, 2);
    QuickLoader view(kScene, QSize(420, 760));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    auto* card = view.require(QStringLiteral("onbLook_darkBlue"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(accessible(card, "role").toInt(), QAccessible::Button);
    EXPECT_EQ(accessible(card, "name").toString(), QStringLiteral("Dark blue"));
    click(view, card);
    ASSERT_TRUE(view.waitFrame());
    EXPECT_EQ(settings->state()->darkPalette, DarkPalette::blue);
    EXPECT_EQ(settings->state()->accent, AppAccent::blue);
    EXPECT_TRUE(accessible(view.require(QStringLiteral("onbLook_darkBlue")), "checked").toBool());
    EXPECT_FALSE(accessible(view.require(QStringLiteral("onbLook_dark")), "checked").toBool());
}

TEST_F(OnboardingWizardView, PersianMirrorsTheWizardAndSpeaksPersian) {
    container.set(_onbPageProvider, 1);
    QuickLoader view(kScene, QSize(420, 760));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    click(view, view.require(QStringLiteral("onbLanguage_fa")));
    ASSERT_TRUE(view.waitFrame());
    EXPECT_EQ(settings->state()->language, AppLanguage::fa);
    // The expected texts come from the same string table under a Persian locale, so the test
    // follows a changed translation and still fails if the wizard stays in another language.
    const Strings fa(QLocale(QLocale::Persian));
    auto* primary = view.require(QStringLiteral("onbPrimaryButton"));
    auto* secondary = view.require(QStringLiteral("onbSecondaryButton"));
    auto* skip = view.require(QStringLiteral("onbSkipButton"));
    EXPECT_EQ(accessible(primary, "name").toString(), fa.t("onbNext"));
    EXPECT_EQ(accessible(secondary, "name").toString(), fa.t("onbBack"));
    EXPECT_EQ(accessible(skip, "name").toString(), fa.t("onbSkip"));
    // Back sits on the right, the skip button on the left.
    EXPECT_GT(secondary->mapToScene(QPointF()).x(), primary->mapToScene(QPointF()).x());
    // The left edge of the button is compared with the middle of the 420 wide window, so it has to
    // begin in the left half.
    EXPECT_LT(skip->mapToScene(QPointF()).x(), 210);
    auto* check = view.require(QStringLiteral("onbLanguage_fa"));
    EXPECT_TRUE(accessible(check, "checked").toBool());
    EXPECT_FALSE(accessible(view.require(QStringLiteral("onbLanguage_en")), "checked").toBool());
}

}  // namespace
}  // namespace harlix
