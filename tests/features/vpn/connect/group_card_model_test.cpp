// A subscription's card on a pinned clock: the meta line's traffic, days and tones, the bar, the
// busy and update-result lines, the renewal offer's target and the notes of a group without rows.
#include "features/vpn/connect/group_card_model.h"

#include <gtest/gtest.h>

namespace harlix {
namespace {

// Checks a subscription card's texts, tones, bar and link targets against fixed inputs. Groups
// come from `groupWith`, subscriptions from `subWith`, and the time is always `kNow`, so the days
// left do not depend on when the tests run. The meta line is first tested alone through
// `metaLine`; the later tests go through `card`, which puts busy and update results in its place
// and adds the renewal offer and the note. Expected texts are written out in English or looked up
// through `english()`.
Strings english() { return Strings(QLocale(QLocale::English)); }

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
// Sizes are binary although the card writes MB and GB: half of this reads as 512.0 MB.
constexpr qint64 kGiB = qint64(1) << 30;

ConfigGroup groupWith(int servers, int infos = 0) {
    ConfigGroup g;
    g.id = QStringLiteral("sub_1");
    g.name = QStringLiteral("Mine");
    g.kind = GroupKind::customSub;
    for (int i = 0; i < infos; ++i) {
        g.configs.push_back(
            {ConfigEntry{QStringLiteral("i"), QStringLiteral("vless://a@0.0.0.0:1#info%1").arg(i)},
             {},
             false});
    }
    for (int i = 0; i < servers; ++i) {
        g.configs.push_back(
            {ConfigEntry{QStringLiteral("s"), QStringLiteral("vless://a@192.0.2.%1:443#s").arg(i + 1)},
             {},
             false});
    }
    return g;
}

// An empty optional leaves its field unset. `expireIn` is in seconds from `kNow`, so a negative
// value is an expiry already past.
Subscription subWith(std::optional<qint64> total, std::optional<qint64> used,
                     std::optional<qint64> expireIn) {
    Subscription s;
    s.id = QStringLiteral("1");
    s.totalBytes = total;
    s.usedBytes = used;
    if (expireIn) s.expireEpoch = kNow.toSecsSinceEpoch() + *expireIn;
    return s;
}

TEST(GroupCardModel, TheMetaLine) {
    // `ended` goes into the group's `endedReason`, not into the subscription. `tone` is the name
    // of a theme colour, and an empty `bar` means that no bar may be there.
    struct Case {
        const char* name;
        std::optional<Subscription> sub;
        std::optional<QString> ended;
        QString text;
        QString tone;
        std::optional<MetaBar> bar;
    };
    // Days left are rounded up: 30 hours are 1.25 days and read as 2, 80 hours are 3.33 and read
    // as 4. Five hours would round to 1 but get the text for today instead.
    const qint64 h = 3600;
    // The bar shows the share left, not the share used: 9.5 of 10 GiB used gives 0.05 in the
    // danger tone, 2.25 of 20 left gives 0.1125 in the warning tone, and 3 of 10 left is a
    // success. Use beyond the quota stops at 0 and does not go negative. A total of 0 counts as no
    // total, so the line falls back to the server count. An ended group shows its notice and a
    // full bar whatever is left, even with 9 of 10 GiB unused.
    const std::vector<Case> cases = {
        {"9.5 of 10 GiB used: bytes and a danger bar",
         subWith(10 * kGiB, 9 * kGiB + kGiB / 2, {}),
         {},
         QStringLiteral("512.0 MB"),
         QStringLiteral("textSecondary"),
         MetaBar{0.05, QStringLiteral("dangerTone")}},
        {"7 of 10 used: 3 GB without a decimal",
         subWith(10 * kGiB, 7 * kGiB, {}),
         {},
         QStringLiteral("3 GB"),
         QStringLiteral("textSecondary"),
         MetaBar{0.3, QStringLiteral("successTone")}},
        {"a tenth left: one decimal, warning bar",
         subWith(20 * kGiB, 20 * kGiB - 2 * kGiB - kGiB / 4, {}),
         {},
         QStringLiteral("2.3 GB"),
         QStringLiteral("textSecondary"),
         MetaBar{double(2 * kGiB + kGiB / 4) / double(20 * kGiB), QStringLiteral("warningTone")}},
        {"over quota clamps to nothing left",
         subWith(kGiB, 2 * kGiB, {}),
         {},
         QStringLiteral("0 B"),
         QStringLiteral("textSecondary"),
         MetaBar{0, QStringLiteral("dangerTone")}},
        {"30 hours: 2 days, warning",
         subWith({}, {}, 30 * h),
         {},
         QStringLiteral("2 days left"),
         QStringLiteral("warningTone"),
         {}},
        {"80 hours: 4 days, secondary",
         subWith({}, {}, 80 * h),
         {},
         QStringLiteral("4 days left"),
         QStringLiteral("textSecondary"),
         {}},
        {"5 hours: ends today",
         subWith({}, {}, 5 * h),
         {},
         english().t("endsToday"),
         QStringLiteral("warningTone"),
         {}},
        {"expired: nothing of it, the count instead",
         subWith({}, {}, -h),
         {},
         QStringLiteral("3 configs"),
         QStringLiteral("textSecondary"),
         {}},
        {"both parts joined",
         subWith(10 * kGiB, 7 * kGiB, 80 * h),
         {},
         QStringLiteral("3 GB · 4 days left"),
         QStringLiteral("textSecondary"),
         MetaBar{0.3, QStringLiteral("successTone")}},
        {"no information: the server count",
         std::nullopt,
         {},
         QStringLiteral("3 configs"),
         QStringLiteral("textSecondary"),
         {}},
        {"usage without a total",
         subWith(0, 5, {}),
         {},
         QStringLiteral("3 configs"),
         QStringLiteral("textSecondary"),
         {}},
        {"ended by quota: the notice and a full danger bar", subWith(10 * kGiB, kGiB, {}),
         QStringLiteral("quota"), english().t("subEndedQuota"), QStringLiteral("dangerTone"),
         MetaBar{1, QStringLiteral("dangerTone")}},
        {"ended by time", std::nullopt, QStringLiteral("expired"), english().t("subEndedExpired"),
         QStringLiteral("dangerTone"), MetaBar{1, QStringLiteral("dangerTone")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Five entries, of which two are information, so the cases that expect 3 configs also
        // prove that those are left out.
        ConfigGroup g = groupWith(3, 2);
        g.endedReason = c.ended;
        const GroupMeta m = GroupCardModel::metaLine(g, c.sub, kNow, english());
        EXPECT_EQ(m.key, QStringLiteral("meta"));
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(m.tone, c.tone);
        // Has to stop the test on a mismatch, because the lines below read both bars.
        ASSERT_EQ(m.bar.has_value(), c.bar.has_value());
        if (c.bar) {
            EXPECT_NEAR(m.bar->fraction, c.bar->fraction, 1e-9);
            EXPECT_EQ(m.bar->tone, c.bar->tone);
        }
    }
}

TEST(GroupCardModel, BusyAndUpdateResultsOverTheMetaLine) {
    struct Case {
        const char* name;
        bool busy;
        std::optional<UpdateResult> result;
        bool light;
        QString key, text, tone;
        // Whether the line also offers to try again, seen by its `againText` being filled; only a
        // failed update does.
        bool again;
    };
    // Busy wins over a kept result, and a result wins over the meta line. The 4 servers come from
    // the result and not from the group, which has three. On a light theme a failure carries a
    // literal colour in place of a tone name.
    const std::vector<Case> cases = {
        {"busy, even with a result kept", true, UpdateResult{true, 4}, false, QStringLiteral("busy"),
         english().t("updatingNow"), QStringLiteral("textSecondary"), false},
        {"updated", false, UpdateResult{true, 4}, false, QStringLiteral("ok"),
         QStringLiteral("Updated · 4 servers"), QStringLiteral("successTone"), false},
        {"failed, dark", false, UpdateResult{false, 0}, false, QStringLiteral("fail"),
         english().t("updateFailedShort"), QStringLiteral("dangerTone"), true},
        {"failed, light: the fixed red", false, UpdateResult{false, 0}, true, QStringLiteral("fail"),
         english().t("updateFailedShort"), QStringLiteral("#ffb91c1c"), true},
        {"nothing: the meta line", false, std::nullopt, false, QStringLiteral("meta"),
         QStringLiteral("3 configs"), QStringLiteral("textSecondary"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The inputs are filled by position: group, subscription, busy, update result, fetch
        // state, browser link, TV, light theme, time. The two optional strings and the two flags
        // at the end are neighbours of like type, so swapping them would still compile.
        GroupCardInputs in{groupWith(3), std::nullopt, c.busy, c.result, {}, {}, false, c.light, kNow};
        const GroupCard card = GroupCardModel::card(in, english());
        EXPECT_EQ(card.meta.key, c.key);
        EXPECT_EQ(card.meta.text, c.text);
        EXPECT_EQ(card.meta.tone, c.tone);
        EXPECT_EQ(!card.meta.againText.isEmpty(), c.again);
        EXPECT_EQ(card.busy, c.busy);
    }
}

TEST(GroupCardModel, TheRenewalOffersAUsableLinkOrAsksTheSeller) {
    struct Case {
        const char* name;
        std::optional<QString> support;
        std::optional<QString> page;     // the subscription's web page
        std::optional<QString> browser;  // what the group actions would open
        bool tv;
        // Empty when there is no link to open and the user is sent to the seller.
        std::optional<QString> target;
    };
    const QString tg = QStringLiteral("tg://resolve?domain=seller");
    const QString web = QStringLiteral("https://panel.example/sub/1");
    // The browser link comes first, then the support link if its scheme is accepted; `file:` and
    // `javascript:` are not. The page's own address is no substitute: with a page but no browser
    // link, the target is the support link. On a TV the support link is dropped, which here leaves
    // no target.
    const std::vector<Case> cases = {
        {"support without a page", tg, {}, {}, false, tg},
        {"a page: the browser link first", tg, web, web, false, web},
        {"a page that the actions refuse: the support link", tg, web, {}, false, tg},
        {"a support link of another scheme counts as none",
         QStringLiteral("file:///etc/passwd"),
         {},
         {},
         false,
         std::nullopt},
        {"a javascript link counts as none, the browser page is taken",
         QStringLiteral("javascript:alert(1)"),
         {},
         web,
         false,
         web},
        {"on a TV there is no support link", tg, {}, {}, true, std::nullopt},
        {"nothing at all: ask the seller", {}, {}, {}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigGroup g = groupWith(2);
        // The ended reason is what brings up the renewal; the live group below has none and gets
        // no offer, although it has a browser link.
        g.endedReason = QStringLiteral("expired");
        Subscription s = subWith({}, {}, {});
        s.supportUrl = c.support;
        s.webPageUrl = c.page;
        GroupCardInputs in{g, s, false, {}, {}, c.browser, c.tv, false, kNow};
        const GroupCard card = GroupCardModel::card(in, english());
        EXPECT_TRUE(card.renew);
        EXPECT_EQ(card.renewTarget, c.target);
    }
    GroupCardInputs live{groupWith(2), subWith({}, {}, {}), false, {}, {}, web, false, false, kNow};
    EXPECT_FALSE(GroupCardModel::card(live, english()).renew) << "a live subscription offers no renewal";
    // The browser link stays on the card without a renewal, as it does not depend on the group
    // having ended.
    EXPECT_EQ(GroupCardModel::card(live, english()).browser, web);
}

TEST(GroupCardModel, AGroupWithoutRowsShowsItsFetchState) {
    // `key` is both the note's key and the name of its string, so one field checks the two.
    struct Case {
        const char* name;
        std::optional<QString> state;
        QString key;
        bool spinner;
    };
    // Only `fetching` turns the spinner on. A group with no state gets the plain text for an empty
    // group.
    const std::vector<Case> cases = {
        {"fetching: a spinner", QStringLiteral("fetching"), QStringLiteral("subFetching"), true},
        {"unreachable", QStringLiteral("unreachable"), QStringLiteral("subFetchUnreachable"), false},
        {"no state", std::nullopt, QStringLiteral("emptyGroup"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupCardInputs in{groupWith(0), std::nullopt, false, {}, c.state, {}, false, false, kNow};
        const GroupCard card = GroupCardModel::card(in, english());
        EXPECT_FALSE(card.rowsShown) << "no automatic row";
        ASSERT_TRUE(card.note.has_value());
        EXPECT_EQ(card.note->key, c.key);
        EXPECT_EQ(card.note->spinner, c.spinner);
        EXPECT_EQ(card.note->text, english().t(c.key));
    }
    // One row is enough to suppress the note, even while the last fetch state is `unreachable`.
    GroupCardInputs rows{groupWith(1), std::nullopt, false, {},  QStringLiteral("unreachable"),
                         {},           false,        false, kNow};
    EXPECT_FALSE(GroupCardModel::card(rows, english()).note.has_value());
}

}  // namespace
}  // namespace harlix
