/*
 * Calls two static parsing helpers of TvPairApi directly: one reduces typed text to ASCII digits,
 * the other turns a JSON reply into a session with an expiry. Both tests walk a table and print
 * the case's name on a failure. The expiry test passes in its own `now`, so results do not depend
 * on when it runs.
 */
#include "data/api/tv_pair_api.h"

#include <gtest/gtest.h>

#include <optional>

using harlix::Json;
using harlix::TvPairApi;

namespace {

TEST(TvPairSessionTest, LatinDigitsKeepsOnlyDigitsInAsciiForm) {
    struct Case {
        const char* name;
        const char* typed;
        const char* digits;
    };
    // Literals are split after a hex escape because the escape takes every hex digit that follows:
    // "\xA7" and "5" written together would read as one escape, \xA75.
    const Case cases[] = {
        {"ascii", "123456", "123456"},
        {"persian with spaces", "۱۲۳ ۴۵۶", "123456"},
        {"arabic-indic with dashes", "٠١٢-٣٤٥", "012345"},
        {"mixed scripts", "۹8٧-6", "9876"},
        {"letters dropped", "ab12cd34", "1234"},
        {"outside the basic plane dropped",
         "1\xF0\x9D\x9F\x8F"
         "2",
         "12"},  // mathematical bold seven
        {"other digits dropped",
         "\xE0\xA5\xA7"
         "5",
         "5"},  // Devanagari one
        {"nothing", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TvPairApi::latinDigits(QString::fromUtf8(c.typed)).toStdString(), c.digits) << c.name;
}

TEST(TvPairSessionTest, ReadsTheCreationReplyAndItsExpiry) {
    // Converting to local time keeps the instant, so the second counts below hold in whatever time
    // zone the machine uses.
    const QDateTime now =
        QDateTime::fromString(QStringLiteral("2024-05-01T10:00:00Z"), Qt::ISODate).toLocalTime();
    struct Case {
        const char* name;
        const char* body;
        std::optional<qint64> expiresAfter;  // seconds after now; none: no session
    };
    const char* fields = R"("id":"s1","code":"123456","pollToken":"tok","pairUrl":"https://pair.test/s1")";
    auto with = [&](const char* more) { return std::string("{") + fields + more + "}"; };
    // These strings need names: the table stores only their c_str() pointers, which would dangle
    // if taken from the temporaries `with` returns.
    const std::string ttl300 = with(R"(,"ttlSec":300)");
    const std::string ttlFraction = with(R"(,"ttlSec":300.9)");
    const std::string ttl0 = with(R"(,"ttlSec":0)");
    const std::string ttlText = with(R"(,"ttlSec":"300","expiresAt":"2024-05-01T10:02:00Z")");
    const std::string ttlHuge = with(R"(,"ttlSec":1e300)");
    const std::string at = with(R"(,"expiresAt":"2024-05-01T10:10:00Z")");
    const std::string atOffset = with(R"(,"expiresAt":"2024-05-01T12:30:00+02:00")");
    const std::string atBad = with(R"(,"expiresAt":"soon")");
    const std::string none = with("");
    // A positive numeric ttlSec loses five seconds: 300.9 is cut to 300 and gives 295. Text in
    // ttlSec is passed over for expiresAt, which is used without that margin, so 10:02 gives 120.
    // With neither usable the session lasts 600 s.
    const Case cases[] = {
        {"ttl 300", ttl300.c_str(), 295},
        {"ttl fraction truncated", ttlFraction.c_str(), 295},
        {"ttl 0 without expiresAt", ttl0.c_str(), 600},
        {"ttl as text falls to expiresAt", ttlText.c_str(), 120},
        {"huge ttl held", ttlHuge.c_str(), 10LL * 365 * 24 * 3600 - 5},
        {"expiresAt in UTC", at.c_str(), 600},
        {"expiresAt with an offset", atOffset.c_str(), 1800},
        {"expiresAt unreadable", atBad.c_str(), 600},
        {"neither", none.c_str(), 600},
        {"id missing", R"({"code":"1","pollToken":"t","pairUrl":"u"})", std::nullopt},
        {"code a number", R"({"id":"s","code":123456,"pollToken":"t","pairUrl":"u"})", std::nullopt},
        {"not an object", R"("s1")", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto session = TvPairApi::_sessionOf(Json::parse(c.body), now);
        // Must be an ASSERT, since the lines below dereference both optionals.
        ASSERT_EQ(session.has_value(), c.expiresAfter.has_value()) << c.name;
        if (!session) continue;
        EXPECT_EQ(now.secsTo(session->expiry), *c.expiresAfter) << c.name;
        // The reply's expiresAt may be in UTC or carry an offset; the session has to hold it as
        // local time either way.
        EXPECT_EQ(session->expiry.timeSpec(), Qt::LocalTime) << c.name;
    }
    const auto full = TvPairApi::_sessionOf(Json::parse(ttl300), now);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->id, QStringLiteral("s1"));
    EXPECT_EQ(full->code, QStringLiteral("123456"));
    EXPECT_EQ(full->pollToken, QStringLiteral("tok"));
    EXPECT_EQ(full->pairUrl, QStringLiteral("https://pair.test/s1"));
}

}  // namespace
