/*
 * Checks that the texts read through stringsProvider follow the language held by the settings
 * controller, also across a restart and after the container has gone. A test seeds or changes the
 * tolmar_settings record, App builds a container over its own AppStorage, and the column of the
 * resulting Strings shows which language won. The stores of one test share a directory, so each is
 * released before the next opens it. Texts can be read before the stored record has loaded, so the
 * order of load, change and read matters.
 */
#include "features/settings/strings_provider.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <memory>

#include "core/app_storage.h"
#include "core/l10n/app_locale.h"
#include "core/providers/providers.h"
#include "features/settings/settings_providers.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

// A container whose store lies in a temporary APPDATA that outlives it, so a second one opens
// the same data as a restarted app would.
class StringsProviderTest : public ::testing::Test {
protected:
    StringsProviderTest() : appData_("strings-provider"), env_("APPDATA", appData_.path().string()) {
        test::qtApp();
    }

    struct App {
        std::shared_ptr<AppStorage> storage = std::make_shared<AppStorage>();
        ProviderContainer container;
        int heard = 0;  // times watchers of stringsProvider were told

        App() {
            auto s = storage;
            container.override(appStorageProvider, [s](ProviderRef&) { return s; });
        }
        std::shared_ptr<SettingsController> settings() { return container.get(settingsProvider); }
        // The current texts; watching again, since a told watcher reads anew.
        std::shared_ptr<const Strings> strings() {
            auto value = container.get(stringsProvider);
            // Connects once, since a second connection would add 2 to heard for one change. It
            // comes after the first read, so heard counts only changes from then on.
            if (!watching_) {
                QObject::connect(&container.entry(stringsProvider), &ProviderEntry::changed,
                                 [this] { ++heard; });
                watching_ = true;
            }
            return value;
        }

    private:
        bool watching_ = false;
    };

    // env_ is built from the path of appData_, so appData_ has to be declared first; destruction
    // runs the other way round.
    test::TempDir appData_;
    test::ScopedEnv env_;
};

// The key has to be in the table, since the entry found is dereferenced at once.
QString mainText(const char* key, text_tables::Column column) {
    return text_tables::kMainTable.find(key)->text(column);
}

TEST_F(StringsProviderTest, FollowsTheStoredLanguageAndEveryChangeOfIt) {
    {
        AppStorage storage;
        ASSERT_TRUE(
            test::await(storage.writeJson(QStringLiteral("tolmar_settings"), Json{{"language", "ru"}})));
    }
    App app;
    // Before the load the built-in default record speaks English.
    EXPECT_EQ(app.strings()->column(), text_tables::en);
    test::await(app.settings()->loaded());
    // The strings() call before the load made the connection, so the move from English to Russian
    // is counted.
    EXPECT_EQ(app.heard, 1);
    EXPECT_EQ(app.strings()->t("retry"), mainText("retry", text_tables::ru));
    EXPECT_EQ(app.container.get(localeProvider)->language(), QLocale::Russian);

    struct Step {
        const char* name;
        std::function<void()> act;
        bool told;
        text_tables::Column column;
    };
    auto settings = app.settings();
    // Each step starts from the language the one before it left: Russian on Russian must stay
    // silent, and so must a field the texts do not depend on.
    const Step steps[] = {
        {"the same language again", [&] { test::await(settings->setLanguage(AppLanguage::ru)); }, false,
         text_tables::ru},
        {"another field", [&] { test::await(settings->setVerboseLogs(true)); }, false, text_tables::ru},
        {"Persian", [&] { test::await(settings->setLanguage(AppLanguage::fa)); }, true, text_tables::fa},
        {"Spanish", [&] { test::await(settings->setLanguage(AppLanguage::es)); }, true, text_tables::es},
        {"English", [&] { test::await(settings->setLanguage(AppLanguage::en)); }, true, text_tables::en},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = app.heard;
        step.act();
        // Counted before strings() reads again, so the notice has to come from the change itself.
        EXPECT_EQ(app.heard - before, step.told ? 1 : 0);
        const auto strings = app.strings();
        EXPECT_EQ(strings->column(), step.column);
        EXPECT_EQ(strings->isFa(), step.column == text_tables::fa);
        EXPECT_EQ(strings->t("connectFailedCause"), mainText("connectFailedCause", step.column));
    }

    // The platform's language, read when the locale is rebuilt.
    test::await(settings->setLanguage(AppLanguage::system));
    // Computed rather than written out, so the test holds whatever language the machine is set to.
    EXPECT_EQ(app.strings()->column(), columnOf(resolveLocale(AppLanguage::system, QLocale::system())));
    EXPECT_EQ(app.container.get(languageProvider)->value(), AppLanguage::system);
}

TEST_F(StringsProviderTest, AnEarlyChangeOfLanguageHoldsAfterTheLoadAndARestart) {
    {
        AppStorage storage;
        ASSERT_TRUE(
            test::await(storage.writeJson(QStringLiteral("tolmar_settings"), Json{{"language", "de"}})));
    }
    {
        App app;
        const auto settings = app.settings();
        // Kept without waiting, so the next check sees what setLanguage publishes before the
        // stored German has been loaded.
        auto early = settings->setLanguage(AppLanguage::zh);
        EXPECT_EQ(app.strings()->column(), text_tables::zh) << "published before the load";
        EXPECT_TRUE(test::await(std::move(early)));
        EXPECT_EQ(app.strings()->column(), text_tables::zh) << "replayed over the stored German";
    }
    App restarted;
    test::await(restarted.settings()->loaded());
    EXPECT_EQ(restarted.strings()->column(), text_tables::zh);
    EXPECT_EQ(restarted.strings()->t("retry"), mainText("retry", text_tables::zh));
}

// A write that comes after the container has gone (a view's teardown, a late step) still reaches
// the store the controller was made over.
TEST_F(StringsProviderTest, TheSettingsControllerOutlivesItsContainer) {
    std::shared_ptr<SettingsController> settings;
    std::shared_ptr<AppStorage> storage;
    {
        App app;
        storage = app.storage;
        settings = app.settings();
        test::await(settings->loaded());
    }
    EXPECT_TRUE(test::await(settings->setLanguage(AppLanguage::de)));
    EXPECT_EQ(settings->state()->language, AppLanguage::de);
    if (storage->store()) QCoro::waitFor(storage->store()->settled());
    // The controller goes first because it may share ownership of the storage, and the lock is
    // freed only with the last owner.
    settings.reset();
    storage.reset();  // the store's lock goes with it
    App again;
    test::await(again.settings()->loaded());
    EXPECT_EQ(again.settings()->state()->language, AppLanguage::de);
}

}  // namespace
}  // namespace harlix
