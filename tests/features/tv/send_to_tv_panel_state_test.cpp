/*
 * Drives the panel that sends a subscription's link to a TV by a six-digit code, with scripted
 * answers in place of a backend. A test that needs the panel fills SubsSource and Backend, calls
 * open, acts on the panel, then reads its texts and what Backend recorded. A send makes two calls:
 * resolve turns the code into a session id, and submit takes that id with the picked link. Both
 * finish within send() unless yields is set, so tests of a send under way set it and spin the
 * event loop.
 */
#include "features/tv/send_to_tv_panel_state.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include <QCoro/QCoroTimer>
#include <QTest>
#include "core/l10n/text_format.h"
#include "support/qt_app.h"

// Failures print texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using harlix::ApiException;
using harlix::ApiResult;
using harlix::HttpError;
using harlix::NotifierBase;
using harlix::SelectedConnect;
using harlix::SendToTvPanelState;
using harlix::SendToTvParts;
using harlix::Subscription;
using harlix::SubscriptionList;
namespace t = harlix::test;

namespace {

// A published list that the test replaces, as the subscriptions controller would.
class SubsSource : public harlix::Notifier<SubscriptionList> {
public:
    // Starts with an empty list, so a panel opened without a set() before it has nothing to send.
    SubsSource() : Notifier(SubscriptionList{}) {}
    void set(SubscriptionList list) { publish(std::move(list)); }
};

// The id is the name in lower case, so two subscriptions in one list need names that differ by
// more than case. Use and quota default to not reported, which is not the same as zero.
Subscription sub(const char* name, const char* url, QStringList links = {},
                 std::optional<qint64> used = std::nullopt, std::optional<qint64> total = std::nullopt) {
    Subscription s;
    s.id = QString::fromLatin1(name).toLower();
    s.name = QString::fromUtf8(name);
    s.url = QString::fromLatin1(url);
    s.configUris = std::move(links);
    s.usedBytes = used;
    s.totalBytes = total;
    return s;
}

// A pick is known by its subscription's link, so these are compared with picked() and with the
// links submitted.
const QString kA = QStringLiteral("https://a.example/sub");
const QString kB = QStringLiteral("https://b.example/sub");

// Plays the two backend calls from queues and records what was asked. It belongs to the fixture,
// not to the panel, so a call still under way when the panel goes can finish and be looked at.
struct Backend {
    // Each resolve needs an answer queued beforehand, since front() on an empty deque is
    // undefined. Submits may stay empty: the answer is then "Home".
    std::deque<ApiResult<QString>> resolves, submits;
    std::vector<QString> codes;
    std::vector<std::pair<QString, QString>> submitted;  // id, link
    bool yields = false;                                 // the next resolve answers in a later turn

    // A static function with its arguments by value: the coroutine keeps its own copies of the
    // pointer and the code, so it does not depend on the lambda that called it once it is
    // suspended.
    static QCoro::Task<ApiResult<QString>> resolve(Backend* b, QString code) {
        // Recorded before any wait, so a test sees the code right after send().
        b->codes.push_back(code);
        if (b->yields) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        ApiResult<QString> r = b->resolves.front();
        b->resolves.pop_front();
        co_return r;
    }
    // Has no wait of its own, so it finishes within the call even when yields is set.
    static QCoro::Task<ApiResult<QString>> submit(Backend* b, QString id, QString link) {
        b->submitted.emplace_back(id, link);
        ApiResult<QString> r =
            b->submits.empty() ? ApiResult<QString>(QStringLiteral("Home")) : b->submits.front();
        if (!b->submits.empty()) b->submits.pop_front();
        co_return r;
    }
};

class SendToTvTest : public ::testing::Test {
protected:
    void SetUp() override { t::qtApp(); }
    // The panel goes first, while the source and backend it refers to still exist. The language
    // flag is a global, so it is put back here, also after a test that stopped early, or later
    // tests would get Persian errors.
    void TearDown() override {
        panel.reset();
        harlix::apiErrorsInPersian = false;
    }

    // Builds the panel over the fixture's parts and starts it. The default pick depends on the
    // list, so a test sets the source before this call.
    void open(QString initialUrl = {}, const char* language = "en") {
        SendToTvParts p;
        // Not a coroutine itself: it just hands on the task of Backend::resolve, so nothing
        // suspended refers to the lambda.
        p.resolveCode = [this](QString code) { return Backend::resolve(&backend, std::move(code)); };
        p.submitLink = [this](QString id, QString link) {
            return Backend::submit(&backend, std::move(id), std::move(link));
        };
        // Read anew on each call, so the panel sees the list as last set; the selected choice
        // below works the same way.
        p.subs = [this] { return *source.state(); };
        p.subsChanged = &source;
        p.selected = [this] { return selected; };
        p.locale = QLocale(QString::fromLatin1(language));
        panel = std::make_unique<SendToTvPanelState>(std::move(p), std::move(initialUrl));
        panel->start();
    }

    // The panel holds a plain pointer to source and lambdas over backend and selected, so these
    // are declared before it and destroyed after it.
    SubsSource source;
    Backend backend;
    std::optional<SelectedConnect> selected;
    std::unique_ptr<SendToTvPanelState> panel;
};

// Three rules in turn: a subscription whose link equals the opening link, then the one whose
// servers include the dock's choice, then the first in the list.
TEST_F(SendToTvTest, TheDefaultPickFollowsTheOpeningLinkThenTheDocksChoiceThenTheList) {
    const SubscriptionList two = {sub("A", "https://a.example/sub", {"vless://x@10.0.0.1:1#a"}),
                                  sub("B", "https://b.example/sub", {"vless://y@10.0.0.3:1#b", "auto:g"})};
    struct Case {
        const char* name;
        SubscriptionList subs;
        QString initialUrl;
        std::optional<QString> selectedKey;
        std::optional<QString> pick;
    };
    // In the third case c.example matches nothing, but the dock's server is among B's links, so B
    // wins although A comes first. One trailing space is enough to make the opening link unknown,
    // and with no dock choice the pick falls to A.
    const Case cases[] = {
        {"no subscriptions", {}, kA, std::nullopt, std::nullopt},
        {"the opening link", two, kB, QStringLiteral("vless://x@10.0.0.1:1#a"), kB},
        {"an unknown link: the one holding the dock's server", two, QStringLiteral("https://c.example"),
         QStringLiteral("vless://y@10.0.0.3:1#b"), kB},
        {"the opening link only when equal exactly", two, kB + QStringLiteral(" "), std::nullopt, kA},
        {"a dock choice in no subscription", two, {}, QStringLiteral("vless://z@10.0.0.4:1#z"), kA},
        {"an empty dock key", two, {}, QString(), kA},
    };
    for (const Case& c : cases) {
        std::optional<SelectedConnect> sel;
        // An empty key still makes a choice, which differs from no choice at all; both must end at
        // the first subscription.
        if (c.selectedKey) sel = SelectedConnect{*c.selectedKey, {}, false, true, {}, std::nullopt};
        EXPECT_EQ(SendToTvPanelState::_defaultPick(c.subs, c.initialUrl, sel), c.pick) << c.name;
    }
}

// The pick is held by link and has to give way when that link leaves the list.
TEST_F(SendToTvTest, ThePickMovesToTheDefaultWhenItsSubscriptionIsDeleted) {
    source.set({sub("A", "https://a.example/sub"), sub("B", "https://b.example/sub")});
    open(kA);
    panel->pick(kB);
    EXPECT_EQ(panel->picked(), kB);
    // C takes B's place and the list keeps its length, so the panel has to look for the link
    // itself; a compare of sizes or positions would miss the change.
    source.set({sub("A", "https://a.example/sub"), sub("C", "https://c.example/sub")});
    EXPECT_EQ(panel->picked(), kA);
    // With nothing left there is no default either, and picked() gives an empty text.
    source.set({});
    EXPECT_EQ(panel->picked(), QString());
    EXPECT_EQ(panel->emptyText(), QStringLiteral("You have no subscriptions yet. Add one first."));
    EXPECT_TRUE(panel->rows().isEmpty());
}

// What is left is the quota minus the use, held at zero from below: 10 GB less 4 GB shows 6 GB,
// and 12 GB used of 10 GB shows 0. A use that was not reported counts as zero. A quota of zero
// means no quota, so the volume is left out.
TEST_F(SendToTvTest, TheRowsMetaShowsTheVolumeLeftAndTheServerCount) {
    // The LL suffix keeps the product in 64 bits; 12 * gb would not fit in 32.
    const qint64 gb = 1024LL * 1024 * 1024;
    struct Case {
        const char* name;
        Subscription s;
        QString meta;
    };
    const Case cases[] = {
        {"no quota", sub("A", "u", {"vless://a@10.0.0.1:1#a", "vless://b@10.0.0.2:1#b"}),
         QStringLiteral("2 servers")},
        {"volume left", sub("A", "u", {"vless://a@10.0.0.1:1#a"}, 4 * gb, 10 * gb),
         harlix::formatBytes(6 * gb) + QStringLiteral(" · 1 servers")},
        {"no use reported", sub("A", "u", {}, std::nullopt, 10 * gb),
         harlix::formatBytes(10 * gb) + QStringLiteral(" · 0 servers")},
        {"used past the quota", sub("A", "u", {}, 12 * gb, 10 * gb),
         harlix::formatBytes(0) + QStringLiteral(" · 0 servers")},
        {"a zero quota", sub("A", "u", {}, 1, 0), QStringLiteral("0 servers")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendToTvPanelState::_meta(c.s, QStringLiteral("%s servers")), c.meta) << c.name;
}

// Persian and Arabic-Indic digits become Latin ones, anything else is dropped, and the first six
// digits are kept: "4829135" gives "482913". The button needs all six.
TEST_F(SendToTvTest, TheFieldTakesSixLatinDigitsOnly) {
    source.set({sub("A", "https://a.example/sub")});
    open();
    struct Case {
        const char* name;
        QString typed;
        QString field;
        bool enabled;
    };
    const Case cases[] = {
        {"Persian digits", QStringLiteral("\u06F4\u06F8\u06F2\u06F9\u06F1\u06F3"), QStringLiteral("482913"),
         true},
        {"Arabic-Indic digits", QStringLiteral("\u0664\u0668\u0662 \u0669\u0661\u0663"),
         QStringLiteral("482913"), true},
        {"letters, blanks and punctuation", QStringLiteral("48-2a 9.13"), QStringLiteral("482913"), true},
        {"a seventh digit", QStringLiteral("4829135"), QStringLiteral("482913"), true},
        {"five digits", QStringLiteral("48291"), QStringLiteral("48291"), false},
        {"fullwidth digits are no digits here", QStringLiteral("\uFF14\uFF18"), QString(), false},
    };
    // One panel takes all the cases in turn, so each edit must replace the field and not add to
    // it.
    for (const Case& c : cases) {
        EXPECT_EQ(panel->edit(c.typed), c.field) << c.name;
        EXPECT_EQ(panel->field(), c.field) << c.name;
        EXPECT_EQ(panel->enabled(), c.enabled) << c.name;
    }
    // The last case left the field empty, so five digits are typed again. send() is then called
    // directly, which shows that it checks for itself and does not rely on a disabled button.
    panel->edit(QStringLiteral("48291"));
    panel->send();
    EXPECT_TRUE(backend.codes.empty()) << "five digits send nothing";
}

TEST_F(SendToTvTest, NothingToSendWithoutASubscription) {
    open();
    // A complete code, so the missing subscription is the one reason left for refusing.
    panel->edit(QStringLiteral("482913"));
    EXPECT_FALSE(panel->enabled());
    panel->send();
    EXPECT_TRUE(backend.codes.empty());
}

// The link is fixed at the press: B is picked while the code is still being resolved, and A is
// what gets submitted.
TEST_F(SendToTvTest, TwoPressesSendOnceAndTheLinkPickedAtThePress) {
    source.set({sub("A", "https://a.example/sub"), sub("B", "https://b.example/sub")});
    open(kA);
    panel->edit(QStringLiteral("482913"));
    // Holds the resolve until a later turn of the event loop, so the second press and the new pick
    // both fall inside the first send.
    backend.yields = true;
    backend.resolves.push_back(QStringLiteral("sess/1"));
    panel->send();
    EXPECT_TRUE(panel->sending());
    EXPECT_FALSE(panel->enabled());
    EXPECT_EQ(panel->sendText(), QStringLiteral("Sending…"));
    // Just one answer is queued, and the check of codes below expects a single entry, so this
    // press must not reach the backend.
    panel->send();
    panel->pick(kB);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->sending(); }, 5000));
    EXPECT_EQ(backend.codes, std::vector<QString>{QStringLiteral("482913")});
    // Must hold before the first element is read.
    ASSERT_EQ(backend.submitted.size(), 1u);
    EXPECT_EQ(backend.submitted[0], std::make_pair(QStringLiteral("sess/1"), kA));
    EXPECT_EQ(panel->sent(), QStringLiteral("Sent. It will show up on the TV in a few seconds."));
    EXPECT_EQ(panel->error(), QString());
    EXPECT_FALSE(panel->sending());
    EXPECT_EQ(panel->field(), QStringLiteral("482913")) << "the field keeps its code";
}

TEST_F(SendToTvTest, EachFailureIsOneLineAndTheButtonComesBack) {
    const auto refusal = [](int status, const char* message) {
        return ApiException{QString::fromUtf8(message), status, std::nullopt};
    };
    // Neither this nor noId has a status; the HttpError tells them apart. With it, the panel says
    // "Server error" and keeps "connection refused" to itself. Without it, the code was answered
    // but gave no session, and the panel says that it is not a pairing code.
    const ApiException transport{
        QStringLiteral("connection refused"), std::nullopt,
        HttpError{HttpError::Kind::Connect, QStringLiteral("connection refused"), {}}};
    const ApiException noId{QStringLiteral("Server error"), std::nullopt, std::nullopt};
    struct Case {
        const char* name;
        ApiResult<QString> resolve;
        ApiResult<QString> submit;
        bool persian;
        QString error;
    };
    // The backend's own words are passed on unchanged, markup included, so <b> must still be there
    // as plain characters.
    const Case cases[] = {
        {"an unknown code: the backend's words", refusal(404, "No such code <b>x</b>"), QStringLiteral("x"),
         false, QStringLiteral("No such code <b>x</b>")},
        {"a refused submit", QStringLiteral("s1"), refusal(409, "Already paired"), false,
         QStringLiteral("Already paired")},
        {"a refusal without a message", refusal(500, "Server error"), QStringLiteral("x"), false,
         QStringLiteral("Server error")},
        {"no answer", transport, QStringLiteral("x"), false, QStringLiteral("Server error")},
        {"no answer, in Persian", transport, QStringLiteral("x"), true, QStringLiteral("خطای سرور")},
        {"an answer without a session", noId, QStringLiteral("x"), false,
         QStringLiteral("That is not a TV pairing code.")},
    };
    source.set({sub("A", "https://a.example/sub")});
    open();
    panel->edit(QStringLiteral("482913"));
    // The cases share one panel, so each error must replace the one before it. yields is off, so
    // send() is finished when it returns and the checks need no event loop.
    for (const Case& c : cases) {
        // The panel was opened in English and stays so; the Persian error text comes from this
        // flag alone.
        harlix::apiErrorsInPersian = c.persian;
        backend.resolves.push_back(c.resolve);
        backend.submits.push_back(c.submit);
        panel->send();
        EXPECT_EQ(panel->error(), c.error) << c.name;
        EXPECT_EQ(panel->sent(), QString()) << c.name;
        EXPECT_TRUE(panel->enabled()) << c.name;
        // When the resolve fails, the submit's answer is not used up. Without this, the "x" left
        // by the first case would answer the second one in place of its 409.
        backend.submits.clear();
    }
}

// The panel goes while its resolve is still waiting. The answer then arrives with nobody to take
// it, and must neither touch the panel nor lead to a submit.
TEST_F(SendToTvTest, LeavingWhileSendingTouchesNothing) {
    source.set({sub("A", "https://a.example/sub")});
    open();
    panel->edit(QStringLiteral("482913"));
    backend.yields = true;
    backend.resolves.push_back(QStringLiteral("s1"));
    panel->send();
    panel.reset();
    // The answer leaves the queue when the delayed resolve resumes, so an empty queue shows that
    // it ran on after the panel was gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return backend.resolves.empty(); }, 5000));
    EXPECT_TRUE(backend.submitted.empty()) << "the submit is not made for a page that is gone";
}

// The name is handed over as it is, with its markup characters, and the server count keeps a Latin
// 1 beside the Persian word. The single row is picked by default, as no opening link or dock
// choice was given.
TEST_F(SendToTvTest, RowsAndTextsInPersian) {
    source.set({sub("A<b>", "https://a.example/sub", {"vless://a@10.0.0.1:1#a"})});
    open({}, "fa");
    const QVariantList rows = panel->rows();
    ASSERT_EQ(rows.size(), 1);
    const QVariantMap row = rows[0].toMap();
    EXPECT_EQ(row[QStringLiteral("name")].toString(), QStringLiteral("A<b>"));
    EXPECT_EQ(row[QStringLiteral("meta")].toString(), QStringLiteral("1 سرور"));
    EXPECT_TRUE(row[QStringLiteral("picked")].toBool());
    EXPECT_EQ(panel->sendText(), QStringLiteral("ارسال"));
}

}  // namespace
