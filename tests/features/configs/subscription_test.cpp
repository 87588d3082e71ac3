/*
 * Checks how a subscription record is read, written, copied, judged as ended and offered for
 * removal, and how the controller's static helpers turn response headers and fetch errors into
 * values. Most tests loop over a table whose rows pair an input with its expected result and carry
 * a name that shows up in failure output. Tests that need a whole record start from one shared
 * builder, which returns a fresh value on each call, so changes in one row do not reach the next.
 * Expected JSON is compared as text, so key order and number format count as well as content.
 */
#include "features/configs/subscription.h"

#include "features/configs/config_entry.h"
#include "features/configs/sub_fetch.h"
#include "features/configs/subscriptions_controller.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace harlix {
namespace {

// Upper bound for two edge cases: a usage sum that would overflow, and an expiry too large to
// become a date.
const qint64 kMax = std::numeric_limits<qint64>::max();

// The three numbers stay empty when the header does not give them. Setting none means that parse
// must return no object at all, which differs from an object with empty fields.
struct UserinfoCase {
    std::string name;
    std::optional<QString> header;
    std::optional<qint64> used, total, expire;
    bool none = false;
};

// The used figure is upload plus download, so 1 and 2 give 3, and one of them alone is enough. A
// piece that cannot be read is dropped without spoiling its neighbours: in "upload=1.5;
// download=x; expire=4" just the expiry survives. Adding 10 to the largest 64-bit value must stay
// at that value instead of wrapping to a negative one.
TEST(SubscriptionUserinfo, ReadsTheUsageHeader) {
    const UserinfoCase cases[] = {
        {"absent", std::nullopt, {}, {}, {}, true},
        {"blank", QStringLiteral("  \t "), {}, {}, {}, true},
        {"all four", QStringLiteral("upload=1; download=2; total=30; expire=1700000000"), 3, 30, 1700000000},
        {"keys in any case, blanks around", QStringLiteral(" Upload = 5 ;DOWNLOAD=6"), 11, {}, {}},
        {"hexadecimal", QStringLiteral("upload=0x10; total=0XFF"), 16, 255, {}},
        {"only a download", QStringLiteral("download=7"), 7, {}, {}},
        {"a later piece wins", QStringLiteral("total=1; total=2"), {}, 2, {}},
        {"pieces without one '=' are skipped", QStringLiteral("upload; download=1=2; total=9"), {}, 9, {}},
        {"a value that is no integer skips the piece",
         QStringLiteral("upload=1.5; download=x; expire=4"),
         {},
         {},
         4},
        {"beyond 64 bits skips the piece",
         QStringLiteral("upload=99999999999999999999; download=3"),
         3,
         {},
         {}},
        {"the sum saturates", QStringLiteral("upload=0x7fffffffffffffff; download=10"), kMax, {}, {}},
        {"negative values read", QStringLiteral("expire=-1"), {}, {}, -1},
        {"unknown keys only", QStringLiteral("foo=1; bar=2"), {}, {}, {}, true},
    };
    for (const UserinfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = SubscriptionUserinfo::parse(c.header);
        // A mismatch here leaves the whole test, so later rows do not run; the trace above tells
        // which row stopped it.
        ASSERT_EQ(!info, c.none);
        // Rows that expect no object end here, because the checks below dereference it.
        if (!info) continue;
        EXPECT_EQ(info->used, c.used);
        EXPECT_EQ(info->total, c.total);
        EXPECT_EQ(info->expire, c.expire);
    }
}

Subscription sample() {
    Subscription s;
    s.id = QStringLiteral("abc");
    s.name = QStringLiteral("Panel");
    s.url = QStringLiteral("https://panel.example/sub");
    s.configUris = {QStringLiteral("vless://u@198.51.100.1:443#A"),
                    QStringLiteral("vless://u@0.0.0.0:1#Info")};
    return s;
}

TEST(Subscription, WritesEveryKeyInOrderWithNullsAndOptionalKeysOnlyWhenPresent) {
    Subscription s = sample();
    // A date built without a zone is local time and is written without an offset, so the expected
    // text does not depend on the machine's time zone. The 10 milliseconds must be padded to
    // ".010".
    s.updatedAt = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10));
    s.usedBytes = 12;
    s.announce = QStringLiteral("Hi");
    const std::string expected =
        R"({"id":"abc","name":"Panel","url":"https://panel.example/sub","updatedAt":"2024-05-06T07:08:09.010",)"
        R"("configUris":["vless://u@198.51.100.1:443#A","vless://u@0.0.0.0:1#Info"],"usedBytes":12,)"
        R"("totalBytes":null,"expireEpoch":null,"emptyFetchAt":null,"announce":"Hi","speedTest":null,)"
        R"("webPageUrl":null,"userNamed":false})";
    // Two routes lead to the same text, toJson with dump and itemText; a key added to one must be
    // added to the other at the same place.
    EXPECT_EQ(s.toJson().dump(), expected);
    EXPECT_EQ(s.itemText(), expected) << "the saved text is the same as the record's JSON";

    // Unlike the empty fields above, which are written as null, the support link and the end date
    // leave out their key when empty.
    s.supportUrl = QStringLiteral("tg://x");
    s.endedAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));
    const std::string withOptional = s.toJson().dump();
    // The searched text runs to the closing brace, which pins both positions: the support link
    // sits between webPageUrl and userNamed, and the end date comes last.
    EXPECT_NE(
        withOptional.find(
            R"("webPageUrl":null,"supportUrl":"tg://x","userNamed":false,"endedAt":"2024-01-02T03:04:05.000"})"),
        std::string::npos)
        << withOptional;
    EXPECT_EQ(s.itemText(), withOptional);
    // Pairs a record that has both optional keys with one that has neither, so the document text
    // must match in both shapes, including the comma between items.
    const std::string document = Json{{"items", Json::array({s.toJson(), sample().toJson()})}}.dump();
    EXPECT_EQ(SubscriptionsController::_documentText({s, sample()}), document);
}

// Each row looks at a different field, so it brings its own check instead of an expected value.
// The item holds at most the key under test; other fields take their defaults.
struct ReadCase {
    std::string name;
    Json item;
    std::function<void(const Subscription&)> check;
};

// A value of the wrong type is converted where that makes sense and otherwise dropped, without
// failing the record: "1024" reads as 1024, 12.7 is cut to 12, and "abc" leaves the field empty.
// The flag is stricter, as the string "true" does not count as true.
TEST(Subscription, ReadsStoredItemsLeniently) {
    const ReadCase cases[] = {
        {"usedBytes as a string", Json{{"usedBytes", "1024"}},
         [](const Subscription& s) { EXPECT_EQ(s.usedBytes, 1024); }},
        {"usedBytes as a real", Json{{"usedBytes", 12.7}},
         [](const Subscription& s) { EXPECT_EQ(s.usedBytes, 12); }},
        {"usedBytes as a word", Json{{"usedBytes", "abc"}},
         [](const Subscription& s) { EXPECT_FALSE(s.usedBytes); }},
        {"userNamed as the string true", Json{{"userNamed", "true"}},
         [](const Subscription& s) { EXPECT_FALSE(s.userNamed); }},
        {"userNamed missing reads false here", Json::object(),
         [](const Subscription& s) { EXPECT_FALSE(s.userNamed); }},
        {"a number as the name", Json{{"name", 42}}, [](const Subscription& s) { EXPECT_EQ(s.name, "42"); }},
        {"an empty announce", Json{{"announce", ""}},
         [](const Subscription& s) { EXPECT_FALSE(s.announce); }},
        {"links that are no array", Json{{"configUris", "vless://x"}},
         [](const Subscription& s) { EXPECT_TRUE(s.configUris.isEmpty()); }},
        {"a date with six fractional digits", Json{{"updatedAt", "2024-05-06T07:08:09.123456"}},
         [](const Subscription& s) {
             // Inside a lambda this assertion returns from the lambda alone, which is enough to
             // guard the dereference that follows; the remaining rows still run.
             ASSERT_TRUE(s.updatedAt);
             EXPECT_EQ(s.updatedAt->time().msec(), 123);
         }},
        {"a date as milliseconds", Json{{"endedAt", 1700000000000LL}},
         [](const Subscription& s) { EXPECT_EQ(s.endedAt->toMSecsSinceEpoch(), 1700000000000LL); }},
        {"a date beyond the range", Json{{"endedAt", 9000000000000000000LL}},
         [](const Subscription& s) { EXPECT_FALSE(s.endedAt); }},
        {"a date that does not read", Json{{"emptyFetchAt", "yesterday"}},
         [](const Subscription& s) { EXPECT_FALSE(s.emptyFetchAt); }},
        {"a missing id gets a fresh one", Json::object(),
         [](const Subscription& s) { EXPECT_FALSE(s.id.isEmpty()); }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(Subscription::fromJson(c.item));
    }
    // Two items without an id must not end up sharing one, so the replacement has to differ on
    // each call.
    EXPECT_NE(Subscription::fromJson(Json::object()).id, Subscription::fromJson(Json::object()).id);
}

// An empty reason means the subscription is still running.
struct EndCase {
    std::string name;
    std::optional<qint64> used, total, expire;
    std::optional<QString> reason;
};

// Reaching the quota is enough, so 10 of 10 has ended, while a quota or expiry of 0 means that
// there is no limit. With 11 of 10 used and a past expiry both rules apply, and the quota is the
// one reported. An expiry too large for a date must read as not ended.
TEST(Subscription, EndsByQuotaFirstThenByExpiry) {
    // Expiry is in seconds since the epoch. The margins of a minute and an hour keep the rows
    // valid while the clock moves on during the test.
    const qint64 past = QDateTime::currentSecsSinceEpoch() - 60;
    const qint64 future = QDateTime::currentSecsSinceEpoch() + 3600;
    const EndCase cases[] = {
        {"quota used up", 10, 10, {}, QStringLiteral("quota")},
        {"quota 0 is no quota", 10, 0, {}, std::nullopt},
        {"expiry passed", {}, {}, past, QStringLiteral("expired")},
        {"expiry 0 is none", {}, {}, 0, std::nullopt},
        {"expiry ahead", 1, 10, future, std::nullopt},
        {"both: quota wins", 11, 10, past, QStringLiteral("quota")},
        {"an expiry beyond the date range", {}, {}, kMax, std::nullopt},
    };
    for (const EndCase& c : cases) {
        Subscription s = sample();
        s.usedBytes = c.used;
        s.totalBytes = c.total;
        s.expireEpoch = c.expire;
        EXPECT_EQ(s.endedReason(), c.reason) << c.name;
    }
}

// The two ages have different starting points: hours are counted back from now to the last update,
// days from that update back to the end date.
struct RemovalCase {
    std::string name;
    int endedDaysAgo;
    int updatedHoursAgo;
    bool isProtected;
    bool removable;
};

// Removal needs a record that is ended, unprotected, at least 30 days past its end date when last
// updated, and updated recently. One hour counts as recent and 25 hours do not, so a long-ended
// record stays if its data is stale.
TEST(Subscription, IsRemovedOnlyWhenStillEndedThirtyDaysOnAtARecentDownload) {
    // Taken once and passed on to the function, so the row with exactly 30 days sits on the
    // boundary and does not drift with the clock.
    const QDateTime now = QDateTime::currentDateTime();
    const RemovalCase cases[] = {
        {"ended 40 days, updated an hour ago", 40, 1, false, true},
        {"ended 40 days, updated 25 hours ago", 40, 25, false, false},
        {"ended 29 days", 29, 1, false, false},
        {"ended exactly 30 days before the update", 30, 0, false, true},
        {"protected", 40, 1, true, false},
    };
    for (const RemovalCase& c : cases) {
        Subscription s = sample();
        // Using 5 of 5 makes the record end by quota.
        s.usedBytes = 5;
        s.totalBytes = 5;
        s.updatedAt = now.addSecs(-3600LL * c.updatedHoursAgo);
        // Must follow the line above, since it dereferences the update time, which the sample
        // leaves empty.
        s.endedAt = s.updatedAt->addDays(-c.endedDaysAgo);
        EXPECT_EQ(subAutoRemovable(s, now, c.isProtected), c.removable) << c.name;
    }
    // An end date 40 days old is not enough by itself: this record has no used-up quota and no
    // passed expiry.
    Subscription running = sample();
    running.updatedAt = now;
    running.endedAt = now.addDays(-40);
    EXPECT_FALSE(subAutoRemovable(running, now, false)) << "not ended";
}

// Walks through the four transitions between an old and a new record. The end date starts the
// 30-day wait, so refreshing an unchanged record must not restart it.
TEST(Subscription, StampsTheEndOnceAndAgainWhenUsageMoves) {
    Subscription before = sample();
    before.usedBytes = 10;
    before.totalBytes = 10;
    const QDateTime long_ago = QDateTime::currentDateTime().addDays(-40);
    before.endedAt = long_ago;

    EXPECT_EQ(SubscriptionsController::_stampEnded(before, before).endedAt, long_ago)
        << "same usage keeps the date";
    // Usage goes from 10 to 12 of 10, so the record is still ended but was evidently in use, and
    // the wait begins again.
    Subscription moved = before.copyWith({.usedBytes = 12});
    EXPECT_GT(*SubscriptionsController::_stampEnded(before, moved).endedAt, long_ago)
        << "usage moved: stamped anew";
    // The copy inherits the old end date, so with 10 of 100 used the stamping step has to remove
    // it.
    Subscription running = before.copyWith({.totalBytes = 100});
    EXPECT_FALSE(SubscriptionsController::_stampEnded(before, running).endedAt) << "running again: cleared";
    Subscription fresh = sample().copyWith({.usedBytes = 1, .totalBytes = 1});
    EXPECT_TRUE(SubscriptionsController::_stampEnded(sample(), fresh).endedAt) << "just ended: stamped";
}

// A clear flag beats a value given in the same call: usedBytes is 5 here, yet clearUserinfo leaves
// it empty.
TEST(Subscription, ClearFlagsWinAndLinksCarryTheirCount) {
    Subscription s = sample().copyWith(
        {.usedBytes = 1, .announce = QStringLiteral("a"), .endedAt = QDateTime::currentDateTime()});
    const Subscription cleared = s.copyWith({.usedBytes = 5,
                                             .announce = QStringLiteral("b"),
                                             .clearUserinfo = true,
                                             .clearAnnounce = true,
                                             .clearEndedAt = true});
    EXPECT_FALSE(cleared.usedBytes);
    EXPECT_FALSE(cleared.announce);
    EXPECT_FALSE(cleared.endedAt);
    EXPECT_EQ(s.configCount(), 1) << "the information line is no server";
    EXPECT_EQ(s.copyWith({.name = QStringLiteral("x")}).configCount(), 1);
    EXPECT_EQ(s.copyWith({.configUris = QStringList{QStringLiteral("trojan://p@198.51.100.2:443#T"),
                                                    QStringLiteral("ss://bad")}})
                  .configCount(),
              2);
    // Entries keep the information line and the order of the links, so there are two of them
    // although the server count is one.
    const QList<ConfigEntry> entries = s.entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].remark, QStringLiteral("A"));
    EXPECT_EQ(entries[1].uri, s.configUris[1]);
}

struct BrowserCase {
    std::string name;
    std::optional<QString> page;
    QString url;
    std::optional<QString> expected;
};

TEST(Subscription, OpensTheWebPageElseTheLink) {
    const BrowserCase cases[] = {
        {"the page first", QStringLiteral(" https://panel.example/me "),
         QStringLiteral("https://a.example/s"), QStringLiteral("https://panel.example/me")},
        {"a page that is no web page", QStringLiteral("tg://x"), QStringLiteral("http://A.Example/s"),
         QStringLiteral("http://a.example/s")},
        {"an empty page", QString(), QStringLiteral("https://a.example/s"),
         QStringLiteral("https://a.example/s")},
        {"neither", std::nullopt, QStringLiteral("ftp://a.example/s"), std::nullopt},
        {"no host", std::nullopt, QStringLiteral("https:///s"), std::nullopt},
    };
    for (const BrowserCase& c : cases) {
        Subscription s = sample();
        // An empty string is a present value, unlike nullopt, and both must fall through to the
        // link.
        s.webPageUrl = c.page;
        s.url = c.url;
        EXPECT_EQ(s.browserUrl(), c.expected) << c.name;
    }
}

struct SupportCase {
    std::string name;
    std::optional<QString> header;
    std::optional<QString> expected;
};

// Stricter than the browser link: https works with any host, but plain http is accepted for just
// the two messenger hosts. Anything else yields no link.
TEST(SubscriptionHeaders, AcceptsSupportLinksOfKnownKinds) {
    const SupportCase cases[] = {
        {"https", QStringLiteral(" https://help.example/chat "), QStringLiteral("https://help.example/chat")},
        {"tg", QStringLiteral("tg://resolve?domain=help"), QStringLiteral("tg://resolve?domain=help")},
        {"http to the messenger", QStringLiteral("http://t.me/help"), QStringLiteral("http://t.me/help")},
        {"http to the messenger's other host", QStringLiteral("http://telegram.me/help"),
         QStringLiteral("http://telegram.me/help")},
        {"http elsewhere", QStringLiteral("http://help.example/"), std::nullopt},
        {"https without a host", QStringLiteral("https:///x"), std::nullopt},
        {"absent", std::nullopt, std::nullopt},
        {"mailto", QStringLiteral("mailto:help@example.com"), std::nullopt},
    };
    for (const SupportCase& c : cases)
        EXPECT_EQ(SubscriptionsController::supportUrlOf(c.header), c.expected) << c.name;
}

TEST(SubscriptionHeaders, SpeedTestWordsAndRepeatedHeaders) {
    // Header names match in any case, and the value is trimmed and lowercased, so " OFF " becomes
    // "off".
    const SubHeaders off(QList<HttpHeader>{{"Harlix-Speed-Test", " OFF "}});
    EXPECT_EQ(SubscriptionsController::_speedTestOf(off), QStringLiteral("off"));
    EXPECT_EQ(SubscriptionsController::_speedTestOf(
                  SubHeaders(QList<HttpHeader>{{"harlix-speed-test", "no-verdict"}})),
              QStringLiteral("no-verdict"));
    // An unknown word is treated as no setting instead of being passed through.
    EXPECT_FALSE(
        SubscriptionsController::_speedTestOf(SubHeaders(QList<HttpHeader>{{"harlix-speed-test", "skip"}})));

    const SubHeaders twice(
        QList<HttpHeader>{{"profile-title", "A"}, {"PROFILE-TITLE", "B"}, {"x", "1"}, {"x", "2"}});
    EXPECT_EQ(SubscriptionsController::_titleOf(twice), QStringLiteral("A"));
    // Depends on the title read just before, because a header counts as repeated once it has been
    // looked up. That is why x, also sent twice, is not reported.
    EXPECT_EQ(twice.repeated(), QStringLiteral("profile-title"));
    const SubHeaders unreadRepeat(QList<HttpHeader>{{"x", "1"}, {"x", "2"}, {"profile-title", "A"}});
    // Called for its effect on the lookup record; the title itself is not needed.
    SubscriptionsController::_titleOf(unreadRepeat);
    EXPECT_FALSE(unreadRepeat.repeated()) << "only headers that are read count";
}

// The kind is the broad group of the failure, and why is the short text that goes with it.
struct WhyCase {
    std::string name;
    SubFetchError error;
    const char* kind;
    const char* why;
};

TEST(SubscriptionHeaders, FailureKindsAndShortTexts) {
    // Builds an error that arose in the HTTP client, without a status. Its "details" text must not
    // appear in the result, since these kinds map to fixed wording. The limit matters for
    // time-outs, where it selects one of three texts.
    auto client = [](HttpError::Kind k, HttpError::Limit l = HttpError::Limit::None) {
        return SubFetchError{SubFetchError::Origin::client, HttpError{k, QStringLiteral("details"), l}, 0,
                             "details"};
    };
    using K = HttpError::Kind;
    using L = HttpError::Limit;
    // Lookup, connection, proxy, time-out and transport errors count as unreachable; a bad
    // certificate does not, and 401 has a kind of its own. A leading "Exception: " is cut off,
    // giving "subscription not found", but the same word later in a text stays.
    const WhyCase cases[] = {
        {"401", SubFetchError::ofStatus(401), "invalid", "HTTP 401"},
        {"500", SubFetchError::ofStatus(500), "failed", "HTTP 500"},
        {"no host", client(K::Resolve), "unreachable", "host lookup failed"},
        {"refused", client(K::Connect), "unreachable", "connection error"},
        {"proxy", client(K::Proxy), "unreachable", "proxy error"},
        {"connect time-out", client(K::Timeout, L::Connect), "unreachable", "connection timeout"},
        {"receive time-out", client(K::Timeout, L::Receive), "unreachable", "receive timeout"},
        {"the whole bound", client(K::Timeout, L::Total), "unreachable", "download timeout"},
        {"transport", client(K::Network), "unreachable", "transport error"},
        {"certificate", client(K::Tls), "failed", "bad certificate"},
        {"cancelled", client(K::Cancelled), "failed", "cancelled"},
        {"too large", client(K::TooLarge), "failed", "body too large"},
        {"redirect", client(K::Redirect), "failed", "redirect refused"},
        {"a state error", SubFetchError::ofState(QStringLiteral("Exception: subscription not found")),
         "failed", "subscription not found"},
        {"Exception only at the start", SubFetchError::ofAnswer(QStringLiteral("an Exception: here")),
         "failed", "an Exception: here"},
    };
    for (const WhyCase& c : cases) {
        EXPECT_EQ(subFetchFailureKind(c.error), c.kind) << c.name;
        EXPECT_EQ(SubscriptionsController::_why(c.error), c.why) << c.name;
    }
}

}  // namespace
}  // namespace harlix
