// The update and what's-new notices over the real store, across restarts of the app.
#include "core/app_storage.h"
#include "core/builtin_values.h"
#include "core/l10n/text_format.h"
#include "core/providers/providers.h"
#include "features/announcement/recording_presenter.h"
#include "features/announcement/update_notice.h"
#include "features/announcement/whats_new.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

using namespace harlix;
namespace t = harlix::test;

namespace {

// Shows the update and what's-new notices over records kept on disk, and checks both what was
// shown and what was stored. Each AppRun is one start of the app, and a restart is a new AppRun
// over the same data folders. The folders come from environment variables, so these must be set
// before an AppRun is made. The time is passed in with each context, so a day can go by without
// waiting.
constexpr qint64 kNow = 1767225600000;
constexpr qint64 kHour = 3600000;

// One run of the app: its own container and store over the data folder the runs share.
class AppRun {
public:
    // Without an offer, the update check answers that there is no update.
    explicit AppRun(const char* running, std::optional<UpdateInfo> offer = std::nullopt) {
        t::qtApp();
        storage_ = std::make_shared<AppStorage>();
        auto storage = storage_;
        container_.override(appStorageProvider, [storage](ProviderRef&) { return storage; });
        // The only built-in value given is the download host; the update links in these tests are
        // judged against it.
        container_.override(builtinValuesProvider, [](ProviderRef&) {
            return std::make_shared<const BuiltinValues>(Json{{"downloadHost", "dl.test"}});
        });
        container_.override(
            updateCheckProvider, [offer](ProviderRef) -> QCoro::Task<Computed<std::optional<UpdateInfo>>> {
                co_return Computed<std::optional<UpdateInfo>>{std::optional<UpdateInfo>(offer), {}};
            });
        container_.set(appPackageProvider, AppPackageVersion{running, ""});
    }
    ~AppRun() {
        // Waits for pending writes, so that the next run over the same folders reads what this one
        // stored. store() can be null, and then there is nothing to wait for.
        if (storage_->store()) t::await(storage_->store()->settled());
    }

    NoticeContext context(qint64 now, const char* locale = "en") {
        return NoticeContext{container_.link(),     presenter, opener, QLocale(QString::fromLatin1(locale)),
                             [now] { return now; }, nullptr,   nullptr};
    }
    // Empty when nothing is stored under the key, which is how tests check that no record was
    // written.
    std::optional<Json> record(const char* key) { return t::await(storage_->readJson(key)); }

    std::shared_ptr<t::RecordingPresenter> presenter = std::make_shared<t::RecordingPresenter>();
    std::shared_ptr<t::RecordingOpener> opener = std::make_shared<t::RecordingOpener>();

private:
    ProviderContainer container_;
    std::shared_ptr<AppStorage> storage_;
};

class NoticeRecords : public ::testing::Test {
protected:
    // Declared before the variables below because they use its path. Members are destroyed in
    // reverse, so the variables are restored before the folder goes.
    t::TempDir dir_{"harlix-notices"};
    t::ScopedEnv appData_{"APPDATA", (dir_ / "roaming").string()};
    t::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    t::ScopedEnv data_{"XDG_DATA_HOME", (dir_ / "xdg").string()};
};

// The running version is fixed at 1.4.5, so offer("1.4.4") describes an older release and the
// notice itself has to turn it down.
UpdateInfo offer(const char* latest) {
    return UpdateInfo{
        "1.4.5", latest,
        QStringLiteral("https://dl.test/harlix/%1/Harlix-Setup-x64.exe").arg(QString::fromLatin1(latest))};
}

bool showUpdate(AppRun& run, qint64 now) {
    return t::await(UpdateNotice::maybeShowUpdateBanner(run.context(now)));
}

TEST_F(NoticeRecords, UpdatePageOncePerVersionAndDayOverRestarts) {
    {
        AppRun run("1.4.5", offer("1.4.6"));
        EXPECT_TRUE(showUpdate(run, kNow));
        EXPECT_EQ(run.presenter->shown.at(0).title, QStringLiteral("Version 1.4.6 is out"));
        EXPECT_EQ(run.presenter->shown.at(0).texts, (QStringList{"1.4.5 → 1.4.6", "Update", "Later"}));
        EXPECT_TRUE(run.opener->opened.isEmpty());  // "Later"
    }
    struct Case {
        const char* name;
        const char* latest;
        qint64 now;
        bool shown;
    };
    // The order of the rows matters, as each meets the record left by those before. The first
    // offer was stored at kNow, so an hour later is too soon, while 24 hours later shows the page
    // and moves the record on. The 25-hour row is then just one hour after that. The new version
    // at 26 hours is shown at once, which leaves the last row with a record 26 hours ahead of its
    // clock.
    const Case cases[] = {
        {"the same version an hour later", "1.4.6", kNow + kHour, false},
        {"the same version a day later", "1.4.6", kNow + 24 * kHour, true},
        {"the same version an hour after that", "1.4.6", kNow + 25 * kHour, false},
        {"another version within the day", "1.4.7", kNow + 26 * kHour, true},
        {"the clock set back: that offer looks ahead", "1.4.7", kNow, true},
    };
    for (const Case& c : cases) {
        AppRun run("1.4.5", offer(c.latest));
        EXPECT_EQ(showUpdate(run, c.now), c.shown) << c.name;
    }
    AppRun last("1.4.5", offer("1.4.7"));
    // Read by a further run, so it comes from the store. The time is kNow again because the row
    // with the clock set back overwrote the later one.
    EXPECT_EQ(last.record(UpdateNotice::kSeenKey), (Json{{"v", "1.4.7"}, {"at", kNow}}));
}

TEST_F(NoticeRecords, NothingOfferedWithoutANewerRelease) {
    // No release at all, the running version itself, and an older one.
    for (const auto& info : {std::optional<UpdateInfo>(), std::optional<UpdateInfo>(offer("1.4.5")),
                             std::optional<UpdateInfo>(offer("1.4.4"))}) {
        AppRun run("1.4.5", info);
        EXPECT_FALSE(showUpdate(run, kNow));
        EXPECT_TRUE(run.presenter->shown.empty());
        EXPECT_FALSE(run.record(UpdateNotice::kSeenKey));
    }
}

TEST_F(NoticeRecords, UpdateOpensTheReleasePageOrSaysItCouldNot) {
    struct Case {
        const char* name;
        UpdateChoice choice;
        const char* link;
        bool desktopTakes;
        QStringList opened;
        bool toast;
    };
    // What is opened is the folder of the release and not the installer:
    // ".../1.4.6/Harlix-Setup-x64.exe" becomes ".../1.4.6/". A link on another host than the
    // download host never reaches the opener and ends in the toast.
    const Case cases[] = {
        {"update",
         UpdateChoice::update,
         "https://dl.test/harlix/1.4.6/Harlix-Setup-x64.exe",
         true,
         {"https://dl.test/harlix/1.4.6/"},
         false},
        {"the desktop refuses",
         UpdateChoice::update,
         "https://dl.test/harlix/1.4.6/Harlix-Setup-x64.exe",
         false,
         {"https://dl.test/harlix/1.4.6/"},
         true},
        {"a link off the download host",
         UpdateChoice::update,
         "https://evil.test/harlix/1.4.6/Harlix-Setup-x64.exe",
         true,
         {},
         true},
        {"closed by the back action",
         UpdateChoice::dismissed,
         "https://dl.test/harlix/1.4.6/Harlix-Setup-x64.exe",
         true,
         {},
         false},
    };
    for (const Case& c : cases) {
        // Every row offers 1.4.6 at the same moment, so in a shared folder the record of the first
        // row would keep the page from the others.
        t::TempDir own{"harlix-notices-case"};
        t::ScopedEnv data{"XDG_DATA_HOME", (own / "xdg").string()};
        t::ScopedEnv appData{"APPDATA", (own / "roaming").string()};
        AppRun run("1.4.5", UpdateInfo{"1.4.5", "1.4.6", QString::fromLatin1(c.link)});
        run.presenter->updateAnswer = c.choice;
        // The opener records a link even when it answers false, so a refused link still appears in
        // opened.
        run.opener->answer = c.desktopTakes;
        // True in every row: the result tells that the page was shown, not that a link was opened.
        EXPECT_TRUE(showUpdate(run, kNow)) << c.name;
        EXPECT_EQ(run.opener->opened, c.opened) << c.name;
        EXPECT_EQ(run.presenter->kinds().contains("toast"), c.toast) << c.name;
        if (c.toast) {
            EXPECT_EQ(run.presenter->shown.back().title, QStringLiteral("Could not open the update link"));
        }
    }
}

TEST_F(NoticeRecords, UpdateSheetOnDemandOpensTheReleasePageAndKeepsNoRecord) {
    for (const bool pressed : {true, false}) {
        // No offer is given to the run, so what the sheet shows comes from the argument below.
        AppRun run("1.4.5");
        run.presenter->sheetAnswer = pressed;
        t::await(UpdateNotice::showUpdateSheet(run.context(kNow), offer("1.4.6")));
        ASSERT_EQ(run.presenter->kinds().first(), QStringLiteral("updateSheet"));
        EXPECT_EQ(run.presenter->shown[0].texts, (QStringList{"1.4.5 → 1.4.6", "Update"}));
        EXPECT_EQ(run.opener->opened, pressed ? QStringList{"https://dl.test/harlix/1.4.6/"} : QStringList());
        EXPECT_FALSE(run.record(UpdateNotice::kSeenKey));
    }
}

bool showWhatsNew(AppRun& run, const char* locale = "en") {
    return t::await(WhatsNew::maybeShowWhatsNew(run.context(kNow, locale)));
}

TEST_F(NoticeRecords, WhatsNewOnceAfterAnUpdateOverRestarts) {
    {
        // With no record of any kind there is no earlier version to compare with, so the run just
        // stores its own.
        AppRun fresh("1.4.2");  // a fresh installation: nothing shown, the version kept
        EXPECT_FALSE(showWhatsNew(fresh));
        EXPECT_EQ(fresh.record(WhatsNew::kSeenKey), (Json{{"v", "1.4.2"}}));
    }
    {
        AppRun updated("1.4.5");
        EXPECT_TRUE(showWhatsNew(updated, "fa"));
        ASSERT_EQ(updated.presenter->kinds(), QStringList{"whatsNew"});
        EXPECT_EQ(updated.presenter->shown[0].title,
                  fmt(Strings(QLocale(QStringLiteral("fa"))).t("whatsNewTitle"), "1.4.5"));
        // Guards the check above, which would also pass if the Persian title were missing and both
        // sides fell back to English.
        EXPECT_NE(updated.presenter->shown[0].title, QStringLiteral("What's new in 1.4.5"));
        // The step from 1.4.2 to 1.4.5 covers several versions, and their notes are joined with
        // the newest first. 1.4.4 adds nothing, as it has no notes.
        QStringList expected = WhatsNew::whatsNewLines("1.4.5", "fa");
        expected << WhatsNew::whatsNewLines("1.4.3", "fa");
        EXPECT_EQ(updated.presenter->shown[0].texts, expected);
        EXPECT_EQ(updated.record(WhatsNew::kSeenKey), (Json{{"v", "1.4.5"}}));
    }
    AppRun again("1.4.5");
    EXPECT_FALSE(showWhatsNew(again));
    EXPECT_TRUE(again.presenter->shown.empty());
}

TEST_F(NoticeRecords, WhatsNewAfterAnInstallationThatOnlyKeptTheUpdateRecord) {
    {
        AppRun before("1.4.3",
                      UpdateInfo{"1.4.3", "1.4.5", "https://dl.test/harlix/1.4.5/Harlix-Setup-x64.exe"});
        // A missing what's-new record looks like a fresh installation; the update record is the
        // sign that the app ran here before.
        EXPECT_TRUE(showUpdate(before, kNow));  // leaves the update record only
    }
    AppRun run("1.4.5");
    EXPECT_TRUE(showWhatsNew(run));
    EXPECT_EQ(run.presenter->shown.at(0).title, QStringLiteral("What's new in 1.4.5"));
    // The notes of the running version alone: those of 1.4.3 are not added.
    EXPECT_EQ(run.presenter->shown.at(0).texts, WhatsNew::whatsNewLines("1.4.5", "en"));
}

TEST_F(NoticeRecords, WhatsNewWithoutNotesStillKeepsTheVersion) {
    {
        AppRun first("1.4.3");
        // The result is ignored; this run is here to store 1.4.3 as the version seen.
        showWhatsNew(first);
    }
    AppRun run("1.4.4");
    EXPECT_FALSE(showWhatsNew(run));
    // The record moves from 1.4.3 to 1.4.4 although nothing was shown, so a later update is
    // compared with 1.4.4.
    EXPECT_EQ(run.record(WhatsNew::kSeenKey), (Json{{"v", "1.4.4"}}));
}

}  // namespace
