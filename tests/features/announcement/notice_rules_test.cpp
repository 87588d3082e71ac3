/*
 * Checks the rules behind the announcement, update and what's-new notices without drawing a view:
 * when the update page is due, which link it may open, which release notes are listed and how an
 * announcement may be closed. Most tests walk a table of named cases and put the case name in the
 * failure text, so a new rule usually means a new row. The dialog tests call AnnouncementDialog
 * directly, the way a view would, and read back its buttons, its closing ways and what closed it.
 */
#include "features/announcement/announcement_dialog.h"
#include "features/announcement/update_notice.h"
#include "features/announcement/whats_new.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace harlix;

namespace {

// A fixed clock, so the records below can hold literal times: 1767225540000 is kNow less one
// minute, and 1767139200000 is kNow less kDay.
constexpr qint64 kNow = 1767225600000;  // 2026-01-01 00:00 UTC
constexpr qint64 kDay = 86400000;

// The page is held back by just one kind of record: an object whose "v" is the running version as
// text and whose "at" is a whole number, not later than now and less than a day old. Whatever else
// is stored, damaged records included, counts as not shown yet, so a bad record cannot silence the
// page.
TEST(UpdatePageDue, OncePerVersionAndDay) {
    struct Case {
        const char* name;
        const char* seen;  // null: no record
        bool due;
    };
    // The day's edge in numbers: 1767225600000 - 1767139200001 = 86399999, one short of kDay, so
    // not due. An "at" one millisecond earlier gives exactly 86400000 and the page is due again.
    const Case cases[] = {
        {"no record", nullptr, true},
        {"a record that is not an object", R"("1.4.6")", true},
        {"another version", R"({"v":"1.4.5","at":1767225500000})", true},
        {"same version a minute ago", R"({"v":"1.4.6","at":1767225540000})", false},
        {"same version one millisecond short of a day", R"({"v":"1.4.6","at":1767139200001})", false},
        {"same version exactly a day ago", R"({"v":"1.4.6","at":1767139200000})", true},
        {"same version now", R"({"v":"1.4.6","at":1767225600000})", false},
        {"an at later than now (a clock once set ahead)", R"({"v":"1.4.6","at":1767225600001})", true},
        {"at missing", R"({"v":"1.4.6"})", true},
        {"at as text", R"({"v":"1.4.6","at":"1767225540000"})", true},
        {"at not whole", R"({"v":"1.4.6","at":1767225540000.5})", true},
        {"v as a number", R"({"v":146,"at":1767225540000})", true},
    };
    for (const Case& c : cases) {
        std::optional<Json> seen;
        // A null row leaves the optional empty, which is a different input from a stored value of
        // the wrong JSON type.
        if (c.seen) seen = Json::parse(c.seen);
        EXPECT_EQ(UpdateNotice::updatePageDue(seen, QStringLiteral("1.4.6"), kNow), c.due) << c.name;
    }
    // The same edge reached by moving the clock instead of the record.
    EXPECT_TRUE(UpdateNotice::updatePageDue(Json{{"v", "1.4.6"}, {"at", kNow}}, "1.4.6", kNow + kDay));
}

// releasePage() cuts the file name off the installer link and returns the folder with its closing
// slash, or nothing when the link is refused.
TEST(UpdateNotice, OpensOnlyTheReleasePageOnTheDownloadHost) {
    struct Case {
        const char* name;
        const char* link;
        const char* page;  // null: refused
    };
    // Four refused rows change a single part of the accepted link (host, scheme, first folder,
    // user part), so a failing row points at the check that let it through.
    const Case cases[] = {
        {"the installer", "https://dl.test/harlix/1.4.6/Harlix-Setup-x64.exe",
         "https://dl.test/harlix/1.4.6/"},
        {"another host", "https://evil.test/harlix/1.4.6/Harlix-Setup-x64.exe", nullptr},
        {"plain http", "http://dl.test/harlix/1.4.6/Harlix-Setup-x64.exe", nullptr},
        {"a store page", "https://play.google.com/store/apps/details?id=app", nullptr},
        {"outside the release folders", "https://dl.test/other/1.4.6/Harlix-Setup-x64.exe", nullptr},
        {"a user part", "https://me@dl.test/harlix/1.4.6/Harlix-Setup-x64.exe", nullptr},
        {"a file link", "file:///tmp/Harlix-Setup-x64.exe", nullptr},
    };
    for (const Case& c : cases) {
        const auto page = UpdateNotice::releasePage(QString::fromUtf8(c.link), QStringLiteral("dl.test"));
        if (!c.page) {
            EXPECT_FALSE(page) << c.name << ": " << page.value_or("").toStdString();
            // A refused link has no page to compare, and reading an empty optional below would be
            // undefined.
            continue;
        }
        ASSERT_TRUE(page) << c.name;
        EXPECT_EQ(*page, QString::fromUtf8(c.page)) << c.name;
    }
}

// Joins the lists in the order given, which matters because the expected notes are compared with
// the newest release first.
QStringList concat(std::initializer_list<QStringList> parts) {
    QStringList all;
    for (const QStringList& p : parts) all << p;
    return all;
}

// linesSince() takes the releases above the stored version up to and including the running one.
// From 1.4.2 to 1.4.5 that gives 1.4.5 and then 1.4.3, as 1.4.4 has no notes.
TEST(WhatsNew, NotesOfEveryReleaseSinceTheLastOneRun) {
    // Expected lines come from the same table the code reads, so this test pins which releases are
    // picked and leaves their wording to the next one.
    const auto lines = [](const char* v, const char* lang) { return WhatsNew::whatsNewLines(v, lang); };
    struct Case {
        const char* name;
        std::optional<QString> stored;  // none: no what's-new record, but the app ran before
        const char* running;
        const char* language;
        QStringList expected;
    };
    // No record and an unreadable record differ: none gives the running version's notes alone,
    // while an empty string gives each release up to the running one, here 1.4.1, 1.4.0 and 1.3.9.
    const Case cases[] = {
        {"1.4.2 to 1.4.5: newest first, 1.4.2 itself left out", QStringLiteral("1.4.2"), "1.4.5", "en",
         concat({lines("1.4.5", "en"), lines("1.4.3", "en")})},
        {"ran before the feature existed: only the running version", std::nullopt, "1.4.5", "en",
         lines("1.4.5", "en")},
        {"ran before, running a version without notes", std::nullopt, "1.4.4", "en", {}},
        {"a running version newer than every entry", QStringLiteral("1.4.3"), "1.4.6", "en",
         lines("1.4.5", "en")},
        {"the version just before, running one without notes", QStringLiteral("1.4.3"), "1.4.4", "en", {}},
        {"Persian", QStringLiteral("1.3.9"), "1.4.0", "fa", lines("1.4.0", "fa")},
        {"German over two releases", QStringLiteral("1.3.9"), "1.4.1", "de",
         concat({lines("1.4.1", "de"), lines("1.4.0", "de")})},
        {"a build suffix is no newer version", QStringLiteral("1.4.5+7"), "1.4.5", "en", {}},
        {"a record without a readable version", QStringLiteral(""), "1.4.1", "en",
         concat({lines("1.4.1", "en"), lines("1.4.0", "en"), lines("1.3.9", "en")})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            WhatsNew::linesSince(c.stored, QString::fromLatin1(c.running), QString::fromLatin1(c.language)),
            c.expected)
            << c.name;
}

TEST(WhatsNew, LinesPerLanguageWithoutTheAndroidNotes) {
    // 1.4.0: written out in all six languages; its android note is dropped, desktop ones kept.
    const QStringList en = WhatsNew::whatsNewLines("1.4.0", "en");
    // Fatal on a wrong count, because first() and last() need a list that is not empty.
    ASSERT_EQ(en.size(), 9);
    EXPECT_EQ(en.first(), QStringLiteral("A new speed tab."));
    EXPECT_EQ(en.last(), QStringLiteral("A new desktop icon."));
    EXPECT_EQ(en.count(QStringLiteral("An updated OpenVPN core.")), 1);
    EXPECT_EQ(WhatsNew::whatsNewLines("1.4.0", "de").first(),
              QStringLiteral("Ein neuer Tab für den Geschwindigkeitstest."));
    EXPECT_EQ(WhatsNew::whatsNewLines("1.4.0", "zh").first(), QStringLiteral("新的测速标签页。"));
    // Elsewhere the other languages repeat English, Persian is its own.
    EXPECT_EQ(WhatsNew::whatsNewLines("1.4.5", "ru"), WhatsNew::whatsNewLines("1.4.5", "en"));
    EXPECT_NE(WhatsNew::whatsNewLines("1.4.5", "fa"), WhatsNew::whatsNewLines("1.4.5", "en"));
    // An unknown language code falls back to English instead of giving an empty list.
    EXPECT_EQ(WhatsNew::whatsNewLines("1.4.5", "xx"), WhatsNew::whatsNewLines("1.4.5", "en"));
    // A version without an entry gives an empty list, which the cases above rely on for 1.4.4.
    EXPECT_TRUE(WhatsNew::whatsNewLines("1.4.4", "en").isEmpty());
    EXPECT_FALSE(
        WhatsNew::whatsNewLines("1.4.1", "en").contains(QStringLiteral("A steadier Android notification.")));
    EXPECT_TRUE(WhatsNew::whatsNewLines("1.4.1", "en")
                    .contains(QStringLiteral("Country flags on Windows and Linux.")));
}

TEST(WhatsNew, TableIsNewestFirstAndEveryTextWrittenOut) {
    QString previous;
    for (const WhatsNewRelease& r : whatsNewTable()) {
        const QString v = QString::fromLatin1(r.version);
        if (!previous.isEmpty()) {
            // Strictly lower, so a version entered twice fails as well as one out of order.
            EXPECT_LT(compareVersions(v, previous), 0) << r.version;
        }
        previous = v;
        for (const WhatsNewNote& n : r.notes) {
            // Holds strings, not pointers, so equal texts count once wherever they are stored.
            std::set<std::string> distinct;
            for (const char* text : n.text) {
                // Fatal, since strlen() and the set's string would both read through a null
                // pointer.
                ASSERT_NE(text, nullptr) << r.version;
                EXPECT_GT(std::strlen(text), 0u) << r.version;
                distinct.insert(text);
            }
            EXPECT_NE(std::string(n.text[0]), std::string(n.text[1])) << r.version << ": Persian missing";
            if (v == QLatin1String("1.4.0")) {
                // Six different texts mean that no language repeats another; the other releases
                // may repeat English.
                EXPECT_EQ(distinct.size(), 6u) << n.text[0];
            }
        }
    }
}

TEST(AnnouncementDialog, RowsByDismissibleButtonAndLinkKind) {
    struct Case {
        const char* name;
        bool dismissible;
        const char* label;
        const char* url;
        QStringList buttons;
        QStringList ways;
    };
    const QStringList all{"icon", "button", "barrier", "back"};
    const QStringList allAction{"icon", "button", "barrier", "back", "action"};
    // An action needs a label and an https link with a host and no user or password part;
    // otherwise the notice falls back to a lone OK. A notice that cannot be dismissed has no
    // closing way while its action is there, but keeps "button" once the link is refused, so the
    // user is not left stuck.
    const Case cases[] = {
        {"dismissible, https", true, "Go", "https://example.com/x", {"Go", "Close"}, allAction},
        {"dismissible, no button", true, "", "", {"OK"}, all},
        {"dismissible, label only", true, "Go", "", {"OK"}, all},
        {"dismissible, http", true, "Go", "http://example.com/x", {"OK"}, all},
        {"not dismissible, https", false, "Go", "https://example.com/x", {"Go"}, {}},
        {"not dismissible, no button", false, "", "", {"OK"}, {"button"}},
        {"not dismissible, http", false, "Go", "http://example.com/x", {"OK"}, {"button"}},
        {"not dismissible, file", false, "Go", "file:///etc/passwd", {"OK"}, {"button"}},
        {"not dismissible, javascript", false, "Go", "javascript:alert(1)", {"OK"}, {"button"}},
        {"not dismissible, a user part", false, "Go", "https://user@example.com/", {"OK"}, {"button"}},
        {"not dismissible, a password part", false, "Go", "https://:pw@example.com/", {"OK"}, {"button"}},
        {"not dismissible, no host", false, "Go", "https:///path", {"OK"}, {"button"}},
        {"not dismissible, relative", false, "Go", "/path", {"OK"}, {"button"}},
        {"not dismissible, no link at all", false, "Go", "not a link", {"OK"}, {"button"}},
    };
    for (const Case& c : cases) {
        Announcement a{"n1", "Title", "Body", c.label, c.url, c.dismissible};
        AnnouncementDialog d(a, false);
        EXPECT_EQ(d.buttons(), c.buttons) << c.name;
        EXPECT_EQ(d.closeWays(), c.ways) << c.name;
        // The size test comes first because first() must not be called on an empty list.
        EXPECT_EQ(d.hasAction(), c.buttons.size() > 0 && c.buttons.first() == "Go") << c.name;
        // The view's requests close the dialog only by an allowed way, and the action never.
        for (const char* way : {"icon", "button", "barrier", "back", "action"}) {
            // A new dialog for each way, so that an earlier close cannot affect the next answer.
            AnnouncementDialog probe(a, false);
            // "action" is listed among the ways, yet close() refuses it; that ending goes through
            // closeByAction().
            const bool allowed = c.ways.contains(way) && QLatin1String(way) != QLatin1String("action");
            EXPECT_EQ(probe.close(way), allowed) << c.name << " by " << way;
            EXPECT_EQ(probe.closedBy(), allowed ? QString::fromLatin1(way) : QString()) << c.name;
        }
    }
}

TEST(AnnouncementDialog, ActionAsksOnceAndPersianWords) {
    AnnouncementDialog d(Announcement{"n1", "T", "", "برو", "https://example.com/", true}, true);
    // The action keeps the announcement's own label, while the closing word follows the second
    // constructor argument.
    EXPECT_EQ(d.buttons(), (QStringList{"برو", "بستن"}));
    EXPECT_EQ(AnnouncementDialog(Announcement{"n1", "T", "", "", "", true}, true).buttons(),
              QStringList{"باشه"});
    int asked = 0;
    // Without a context object the lambda runs inside act() itself, so the count is right as soon
    // as act() returns.
    QObject::connect(&d, &AnnouncementDialog::actionRequested, [&] { ++asked; });
    d.act();
    d.setBusy(true);
    d.act();  // a second press while the question is open
    EXPECT_EQ(asked, 1);
    d.setBusy(false);
    d.closeByAction();
    EXPECT_EQ(d.closedBy(), QStringLiteral("action"));
    // Busy was cleared above, so it is the closed state that now keeps act() silent.
    d.act();
    EXPECT_EQ(asked, 1);
    // A notice that cannot be dismissed stays after its action.
    AnnouncementDialog stays(Announcement{"n2", "T", "", "Go", "https://example.com/", false}, false);
    stays.closeByAction();
    EXPECT_FALSE(stays.closed());
}

}  // namespace
