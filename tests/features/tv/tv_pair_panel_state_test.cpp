/*
 * Runs the TV pairing panel against a scripted backend with a hand-moved clock, and checks what a
 * viewer would see and which calls were made. The panel's loop runs inside start(), because
 * scripted answers return at once and a pause normally just advances the clock; it stops where the
 * panel waits for the user or where a call has no scripted answer left and is held on a gate.
 * Tests therefore queue answers first, then open the panel and compare its final state, its logged
 * states and the recorded call times. Held calls keep raw pointers to the fake, so the panel must
 * be destroyed first, then the gates opened, and only then may the fake be replaced or destroyed.
 */
#include "features/tv/tv_pair_panel_state.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "features/tv/call_gate.h"
#include "support/qt_app.h"

// Failures print texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace std::chrono_literals;
using harlix::ApiException;
using harlix::ApiResult;
using harlix::HttpCancel;
using harlix::HttpError;
using harlix::SubFetchError;
using harlix::SubResult;
using harlix::Subscription;
using harlix::SubscriptionList;
using harlix::TvPairPanelState;
using harlix::TvPairParts;
using harlix::TvPairResult;
using harlix::TvPairSession;
using harlix::TvPairStatus;
using Phase = harlix::TvPairPanelState::Phase;
namespace t = harlix::test;

namespace {

// Start of the fake clock. Expected call times and countdown texts are measured from here, so no
// result depends on the real date.
const QDateTime kStart = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
const QString kLink = QStringLiteral("https://sub.example.com/s/abc");

// The server answered, but with an error status: the status is set and there is no transport
// error. noLine() is the reverse, a transport error without a status. The back-off test mixes both
// and expects the same treatment.
ApiException refused(int status, const char* message) {
    return ApiException{QString::fromUtf8(message), status, std::nullopt};
}
ApiException noLine() {
    return ApiException{QStringLiteral("no route"), std::nullopt,
                        HttpError{HttpError::Kind::Connect, {}, {}}};
}
// What a held poll returns once its gate opens. It differs from noLine() only in the error kind.
ApiException cancelled() {
    return ApiException{QStringLiteral("cancelled"), std::nullopt,
                        HttpError{HttpError::Kind::Cancelled, {}, {}}};
}

TvPairResult paired(QString url, QString name = QStringLiteral("Home")) {
    return TvPairResult{TvPairStatus::paired, std::move(url), std::move(name)};
}
// Relies on a default-constructed result having the pending status, with an empty link and name.
const TvPairResult kPending{};
const TvPairResult kExpired{TvPairStatus::expired, {}, {}};

// One answer of the fake backend; none holds the call open until the panel goes.
template <typename T>
struct Answer {
    std::optional<ApiResult<T>> result;
    std::chrono::milliseconds lasts{0};  // how far the clock moves while the call runs
};

// The pairing calls, the clock and the subscriptions, scripted. Calls past the script hold. A
// session's expiry counts from when it is scripted, not from when it is created.
struct Fake {
    QDateTime now = kStart;
    // Answers are used from the front, one per call. When a queue runs out, create and wait hold,
    // which is how a test stops the panel's loop at a known point.
    std::deque<Answer<TvPairSession>> creates;
    std::deque<Answer<TvPairResult>> waits;
    // Clock readings at the start of each call, taken before the answer's duration is added, so
    // the gaps between them are the pace the panel keeps.
    std::vector<QDateTime> createdAt, waitedAt;
    std::vector<QString> waitedIds;
    std::vector<qint64> slept;  // ms
    // Copies of the cancel handles given to the polls. A copy shares its state with the original,
    // so a test can still ask it after the panel is gone.
    std::vector<HttpCancel> tokens;
    SubscriptionList subs;
    std::deque<SubResult<Subscription>> adds;
    std::vector<std::pair<QString, QString>> added;  // name, url
    std::vector<QString> removed;
    std::vector<QSet<QString>> pinged;
    std::vector<std::shared_ptr<t::CallGate>> holds;
    // Shared rather than a plain member, so that a pause still running can lower the count through
    // its own copy.
    std::shared_ptr<int> held = std::make_shared<int>(0);  // calls holding now
    int sessions = 0;
    // Calls that hold whatever the panel does: a poll deaf to its cancel, a store that never
    // loads, a download that never ends, pauses on the real clock.
    bool deafWait = false;
    bool holdReady = false;
    bool holdAdd = false;
    bool realSleeps = false;

    Fake() = default;
    Fake(const Fake&) = delete;
    // Lets fresh() assign a new fake in place. The address stays the same, which matters because
    // the callbacks from parts() capture it; copying is ruled out, as two fakes would share one
    // count and the same gates.
    Fake& operator=(Fake&&) = default;
    ~Fake() { dropHolds(); }

    // Deleting a hold resumes its call; the panel is gone by now, so its loop only ends.
    void dropHolds() {
        // The list is moved out before a gate is opened, because opening one resumes a coroutine
        // that could call hold() and grow the list during the loop.
        const auto open = std::move(holds);
        holds.clear();
        for (const auto& g : open) g->open();
        // Waits for the resumed calls to finish, since they still use this object. A moved-from
        // fake has a null count, as with the temporary in fresh(), hence the check.
        if (held) t::settle(held);  // none in a fake that was moved from
    }

    // Numbers sessions from 1 so tests can tell them apart: the first has id s1 and code 482911,
    // the second s2 and 482912. The code has the six digits the panel requires only up to the
    // ninth session.
    TvPairSession session(int ttlSeconds = 300) {
        ++sessions;
        const QString n = QString::number(sessions);
        return TvPairSession{QStringLiteral("s") + n, QStringLiteral("48291") + n, QStringLiteral("tok") + n,
                             QStringLiteral("https://pair.example.com/p/s") + n, now.addSecs(ttlSeconds)};
    }

    // The gate is kept in the list as well as returned, so dropHolds() can release a call that
    // nothing else will.
    std::shared_ptr<t::CallGate> hold() {
        holds.push_back(std::make_shared<t::CallGate>());
        return holds.back();
    }

    // The fake calls are static coroutines taking the fake as a parameter. The pointer lives in
    // the coroutine's own frame, so a held call does not depend on the callback that started it,
    // which may go with the panel.
    static QCoro::Task<ApiResult<TvPairSession>> create(Fake* f) {
        f->createdAt.push_back(f->now);
        if (f->creates.empty()) {
            // Once released, the call reports a failed connection, even if a session was scripted
            // in the meantime; that answer stays queued for the next call.
            co_await t::heldUntilOpen(f->hold(), f->held);
            co_return noLine();
        }
        Answer<TvPairSession> a = f->creates.front();
        f->creates.pop_front();
        // Moves the clock before answering, so the panel sees the time at which the call ended. A
        // poll that lasts 40s and starts at 80s is answered at 120s.
        f->now = f->now.addMSecs(a.lasts.count());
        co_return *a.result;
    }
    static QCoro::Task<ApiResult<TvPairResult>> wait(Fake* f, TvPairSession s, HttpCancel cancel) {
        f->waitedAt.push_back(f->now);
        f->waitedIds.push_back(s.id);
        f->tokens.push_back(cancel);
        if (f->waits.empty()) {
            const auto gate = f->hold();
            // A cancel opens the gate, so the held poll ends as a real request would. With
            // deafWait the gate opens only in dropHolds(). The callback owns a share of the gate,
            // so it stays valid however long the handle keeps it.
            if (!f->deafWait) cancel.onCancel([gate] { gate->open(); });
            co_await t::heldUntilOpen(gate, f->held);
            co_return cancelled();
        }
        Answer<TvPairResult> a = f->waits.front();
        f->waits.pop_front();
        f->now = f->now.addMSecs(a.lasts.count());
        co_return *a.result;
    }
    static QCoro::Task<void> sleep(Fake* f, std::chrono::milliseconds ms, HttpCancel stop) {
        // Records the length asked for, even if a stop later cuts a real pause short.
        f->slept.push_back(ms.count());
        if (f->realSleeps) {
            // A local copy, so the count can be lowered after the pause without reading the fake
            // again.
            const std::shared_ptr<int> held = f->held;
            ++*held;
            auto pausing = harlix::pauseUnlessStopped(ms, std::move(stop));
            co_await pausing;
            --*held;
            co_return;
        }
        // The usual pause takes no real time: the clock jumps and the caller goes on at once. A
        // back-off of a minute is therefore tested instantly, but states shown during the pause
        // are visible only in the log.
        f->now = f->now.addMSecs(ms.count());
    }
    static QCoro::Task<void> ready(Fake* f) {
        if (f->holdReady) co_await t::heldUntilOpen(f->hold(), f->held);
    }
    static QCoro::Task<SubResult<Subscription>> add(Fake* f, QString name, QString url) {
        f->added.emplace_back(name, url);
        if (f->holdAdd) co_await t::heldUntilOpen(f->hold(), f->held);
        // An unscripted download fails instead of holding, so a test that forgets to script one
        // sees the failure path rather than a hang. Use holdAdd to keep it open.
        SubResult<Subscription> r = f->adds.empty()
                                        ? SubResult<Subscription>::failed(SubFetchError::ofState("no script"))
                                        : f->adds.front();
        if (!f->adds.empty()) f->adds.pop_front();
        co_return r;
    }
    static QCoro::Task<bool> remove(Fake* f, QString id) {
        f->removed.push_back(id);
        co_return true;
    }

    // Connects the panel to this fake. The callbacks capture this and read the clock and the
    // subscriptions when called, so a test may change either one after opening the panel. The
    // language selects the panel's texts.
    TvPairParts parts(const char* language = "en") {
        TvPairParts p;
        p.create = [this] { return create(this); };
        p.wait = [this](TvPairSession s, HttpCancel c) { return wait(this, std::move(s), std::move(c)); };
        p.now = [this] { return now; };
        p.sleep = [this](std::chrono::milliseconds ms, HttpCancel stop) {
            return sleep(this, ms, std::move(stop));
        };
        p.subsReady = [this] { return ready(this); };
        p.subs = [this] { return subs; };
        p.add = [this](QString n, QString u) { return add(this, std::move(n), std::move(u)); };
        p.remove = [this](QString id) { return remove(this, std::move(id)); };
        p.pingNew = [this](QSet<QString> ids) { pinged.push_back(std::move(ids)); };
        p.locale = QLocale(QString::fromLatin1(language));
        return p;
    }

    void createOk(int ttlSeconds = 300) { creates.push_back({session(ttlSeconds), 0ms}); }
    void waitGives(TvPairResult r, std::chrono::milliseconds lasts = 0ms) { waits.push_back({r, lasts}); }
};

// Has one configuration link by default, so it counts as a usable download. Pass an empty list for
// a subscription that loaded but holds nothing.
Subscription stored(QString id, QString url, QStringList links = {QStringLiteral("vless://a@b:1#x")}) {
    Subscription s;
    s.id = std::move(id);
    s.name = QStringLiteral("Stored");
    s.url = std::move(url);
    s.configUris = std::move(links);
    return s;
}

// What a screen shows at one moment.
struct Shown {
    QString phase, session, code, square, title, status, name, from;
    QStringList buttons;
};

// Copies the panel's texts into plain values, so a logged state stays as it was when the panel
// moves on.
Shown shown(const TvPairPanelState& p) {
    return Shown{p.phaseName(), p.sessionId(), p.code(), p.square(), p.title(),
                 p.status(),    p.name(),      p.from(), p.buttons()};
}

class TvPairPanelTest : public ::testing::Test {
protected:
    void SetUp() override { t::qtApp(); }
    // The panel must go while the log still exists: members are destroyed in reverse order, so the
    // log would otherwise go first, while the panel's signal handler writes to it.
    void TearDown() override { panel.reset(); }

    // A new backend and no panel, for the next row of a table.
    void fresh() {
        panel.reset();
        fake.dropHolds();
        fake = Fake();
        log.clear();
    }

    // Connects before start(), because the scripted part of the loop runs inside start() and its
    // changes would otherwise be missed. Answers for that part must be queued before this call.
    void open(const char* language = "en") {
        panel = std::make_unique<TvPairPanelState>(fake.parts(language));
        QObject::connect(panel.get(), &TvPairPanelState::changed, [this] { log.push_back(shown(*panel)); });
        panel->start();
    }
    // Finds a message that was shown only briefly. The loop usually runs on to the next session
    // before open() returns, so the panel's current status no longer holds it. The whole status
    // must match.
    bool statusSeen(const QString& text) const {
        return std::any_of(log.begin(), log.end(), [&](const Shown& s) { return s.status == text; });
    }

    Fake fake;  // outlives the panel
    std::unique_ptr<TvPairPanelState> panel;
    std::vector<Shown> log;
};

TEST_F(TvPairPanelTest, EachAnswerOfTheLongPollShowsItsPhaseAndTexts) {
    struct Case {
        const char* name;
        std::vector<TvPairResult> answers;
        SubscriptionList subs;
        const char* phase;
        const char* square;
        const char* session;  // the session shown at the end
        const char* title;
        const char* status;
        const char* shownName;
        const char* from;
        QStringList buttons;
    };
    // The countdown follows from the 5s each answer takes: 300s - 5s = 295s, shown as 4:55. The
    // row with the expired session gives the same value, since its second session was also
    // scripted at the start and expires at the same moment.
    const Case cases[] = {
        {"pending keeps the session",
         {kPending},
         {},
         "waiting",
         "qr",
         "s1",
         "Connect with your phone",
         "Waiting for your phone…  ·  Refreshes in 4:55",
         "",
         "",
         {}},
        {"expired makes a new session",
         {kExpired},
         {},
         "waiting",
         "qr",
         "s2",
         "Connect with your phone",
         "Waiting for your phone…  ·  Refreshes in 4:55",
         "",
         "",
         {}},
        {"a new link is offered first",
         {paired(kLink)},
         {},
         "confirm",
         "offer",
         "s1",
         "Add this subscription?",
         "",
         "Home",
         "From sub.example.com",
         {"Add", "Don't add"}},
        {"a non-ASCII host is shown in its ACE form",
         {paired(QStringLiteral("https://b\u00FCcher.example/sub"))},
         {},
         "confirm",
         "offer",
         "s1",
         "Add this subscription?",
         "",
         "Home",
         "From xn--bcher-kva.example",
         {"Add", "Don't add"}},
        {"a stored link (after trimming) is a duplicate",
         {paired(QStringLiteral("  ") + kLink + QStringLiteral("\n"))},
         {stored(QStringLiteral("a"), kLink + QStringLiteral(" "))},
         "done",
         "check",
         "s1",
         "Subscription added",
         "This subscription is already here.",
         "Home",
         "",
         {"Go to connect", "Add another"}},
        {"a name with control characters is tidied",
         {paired(kLink, QStringLiteral("  My\tHome\n<b>x</b>  "))},
         {},
         "confirm",
         "offer",
         "s1",
         "Add this subscription?",
         "",
         "My Home <b>x</b>",
         "From sub.example.com",
         {"Add", "Don't add"}},
    };
    for (const Case& c : cases) {
        fresh();
        fake.subs = c.subs;
        fake.createOk();
        // The second session is used only by the row whose first one expires. In the other rows it
        // stays queued, so a wrong extra create would show up as s2.
        fake.createOk();
        for (const TvPairResult& r : c.answers) fake.waitGives(r, 5s);
        open();
        const Shown s = shown(*panel);
        EXPECT_EQ(s.phase, QString::fromUtf8(c.phase)) << c.name;
        EXPECT_EQ(s.square, QString::fromUtf8(c.square)) << c.name;
        EXPECT_EQ(s.session, QString::fromUtf8(c.session)) << c.name;
        EXPECT_EQ(s.title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(s.status, QString::fromUtf8(c.status)) << c.name;
        EXPECT_EQ(s.name, QString::fromUtf8(c.shownName)) << c.name;
        EXPECT_EQ(s.from, QString::fromUtf8(c.from)) << c.name;
        EXPECT_EQ(s.buttons, c.buttons) << c.name;
        EXPECT_TRUE(fake.added.empty()) << c.name << ": nothing is added before Add";
    }
}

TEST_F(TvPairPanelTest, LinksThatAreNoSubscriptionAreRefusedWithoutAFetchAndANewSessionFollows) {
    struct Case {
        const char* name;
        QString link;
    };
    // The whole text must be a web link of acceptable length. A good link inside another link or
    // below a line of text is refused, not extracted. The long one has 29 + 3 + 2048 = 2080
    // characters.
    const Case cases[] = {
        {"an app link around a subscription", QStringLiteral("harlix://import?url=") + kLink},
        {"a proxy link", QStringLiteral("vless://11111111-2222-3333-4444-555555555555@example.com:443#x")},
        {"a message with a URL line", QStringLiteral("Your link:\n") + kLink},
        {"a file URL without a host", QStringLiteral("file:///etc/passwd")},
        {"too long", kLink + QStringLiteral("?p=") + QString(2048, QLatin1Char('a'))},
        {"empty", QString()},
    };
    for (const Case& c : cases) {
        fresh();
        fake.createOk();
        fake.createOk();
        fake.waitGives(paired(c.link));
        open();
        EXPECT_TRUE(fake.added.empty()) << c.name;
        EXPECT_TRUE(statusSeen(QStringLiteral("That was not a subscription link. Nothing was added.")))
            << c.name;
        EXPECT_EQ(panel->phase(), Phase::waiting) << c.name;
        EXPECT_EQ(panel->sessionId(), QStringLiteral("s2")) << c.name;
        // The poll answers at once, so the panel waits out its two-second spacing before the next
        // create. The second session, scripted at the start with 300s, then has 298s left, shown
        // as 4:58.
        EXPECT_EQ(panel->status(), QStringLiteral("Waiting for your phone…  ·  Refreshes in 4:58")) << c.name;
    }
}

TEST_F(TvPairPanelTest, AddDownloadsTheOfferedLinkAndMeasuresIt) {
    fake.createOk();
    // The leading space and the missing name are deliberate: the link must be stored trimmed, and
    // the subscription gets a default name although the offer shows none.
    fake.waitGives(paired(QStringLiteral(" ") + kLink, QString()));
    fake.adds.push_back(SubResult<Subscription>{stored(QStringLiteral("new1"), kLink), std::nullopt});
    open();
    ASSERT_EQ(panel->phase(), Phase::confirm);
    EXPECT_EQ(panel->name(), QString()) << "no name was sent";
    int goes = 0;
    // Counts requests to leave for the connect screen. Exactly one is expected, and it must come
    // from goConnect(), not from the finished download.
    QObject::connect(panel.get(), &TvPairPanelState::goConnectRequested, [&] { ++goes; });
    panel->acceptOffer();
    panel->acceptOffer();  // a second press finds no offer
    ASSERT_EQ(fake.added.size(), 1u);
    EXPECT_EQ(fake.added[0].first, QStringLiteral("Subscription"));
    EXPECT_EQ(fake.added[0].second, kLink);
    ASSERT_EQ(fake.pinged.size(), 1u);
    EXPECT_EQ(fake.pinged[0], QSet<QString>{QStringLiteral("new1")});
    EXPECT_EQ(panel->phase(), Phase::done);
    EXPECT_EQ(panel->nameShown(), QStringLiteral("\u00ABSubscription\u00BB"));
    EXPECT_EQ(panel->status(), QStringLiteral("Pick a server and connect."));
    EXPECT_EQ(panel->buttons(),
              (QStringList{QStringLiteral("Go to connect"), QStringLiteral("Add another")}));
    EXPECT_EQ(fake.createdAt.size(), 1u) << "done does not poll on";
    panel->goConnect();
    EXPECT_EQ(goes, 1);
}

TEST_F(TvPairPanelTest, DeclineAddsNothingAndShowsANewSession) {
    fake.createOk();
    // The second session is queued up front because declineOffer() goes straight on to the next
    // create, within the same call.
    fake.createOk();
    fake.waitGives(paired(kLink));
    open();
    ASSERT_EQ(panel->phase(), Phase::confirm);
    panel->declineOffer();
    EXPECT_TRUE(fake.added.empty());
    EXPECT_TRUE(statusSeen(QStringLiteral("Nothing was added.")));
    EXPECT_EQ(panel->sessionId(), QStringLiteral("s2"));
    EXPECT_EQ(panel->phase(), Phase::waiting);
    EXPECT_EQ(fake.waitedIds, (std::vector<QString>{QStringLiteral("s1"), QStringLiteral("s2")}));
}

TEST_F(TvPairPanelTest, AFailedOrEmptyDownloadLeavesNothingAndStartsANewSession) {
    struct Case {
        const char* name;
        SubResult<Subscription> add;
        std::vector<QString> removed;
    };
    // A failed download has stored nothing, so there is nothing to remove. One that loaded without
    // configurations is already stored under its id and must be removed again, or an empty entry
    // would remain.
    const Case cases[] = {
        {"download failed", SubResult<Subscription>::failed(SubFetchError::ofState("503")), {}},
        {"no configurations",
         SubResult<Subscription>{stored(QStringLiteral("e1"), kLink, {}), std::nullopt},
         {QStringLiteral("e1")}},
    };
    for (const Case& c : cases) {
        fresh();
        fake.createOk();
        fake.waitGives(paired(kLink));
        fake.adds.push_back(c.add);
        open();
        ASSERT_EQ(panel->phase(), Phase::confirm) << c.name;
        // Queued only now, so its expiry counts from the moment of the offer. It must come before
        // acceptOffer(), which runs through the failure to the next create.
        fake.createOk();
        panel->acceptOffer();
        EXPECT_EQ(fake.removed, c.removed) << c.name;
        EXPECT_TRUE(fake.pinged.empty()) << c.name;
        EXPECT_TRUE(statusSeen(QStringLiteral("The subscription did not load. Try again from your phone.")))
            << c.name;
        EXPECT_EQ(panel->phase(), Phase::waiting) << c.name;
        EXPECT_EQ(panel->sessionId(), QStringLiteral("s2")) << c.name;
    }
}

TEST_F(TvPairPanelTest, AddAnotherStartsAFreshSessionAndNeverPollsThePairedOneAgain) {
    fake.createOk();
    fake.waitGives(paired(kLink));
    fake.adds.push_back(SubResult<Subscription>{stored(QStringLiteral("n1"), kLink), std::nullopt});
    open();
    panel->acceptOffer();
    ASSERT_EQ(panel->phase(), Phase::done);
    // Needed before again(), which creates the next session at once; without it the create would
    // hold and the phase would stay at opening.
    fake.createOk();
    panel->again();
    EXPECT_EQ(panel->phase(), Phase::waiting);
    EXPECT_EQ(panel->sessionId(), QStringLiteral("s2"));
    EXPECT_EQ(panel->name(), QString());
    EXPECT_EQ(fake.waitedIds, (std::vector<QString>{QStringLiteral("s1"), QStringLiteral("s2")}));
}

// The delay doubles from 2s to a limit of 30s. Creates fail at 0, 2 and 6s and succeed at 14s, yet
// the poll failing at 14s still waits 16s, so a successful create does not reset the delay. After
// the failure at 30s the pause is 30s, not 32s. The pending answer at 60s resets it: the poll at
// 62s fails and the next comes at 64s.
TEST_F(TvPairPanelTest, FailuresBackOffAndAnAnswerOfTheLongPollResetsTheDelay) {
    fake.creates.push_back({noLine(), 0ms});
    fake.creates.push_back({refused(500, "kaput"), 0ms});
    fake.creates.push_back({noLine(), 0ms});
    // An hour of life keeps the session from expiring during the 64s of this run, which would add
    // a create and shift the expected times.
    fake.createOk(3600);
    fake.waits.push_back({noLine(), 0ms});
    fake.waits.push_back({noLine(), 0ms});
    fake.waitGives(kPending);
    fake.waits.push_back({noLine(), 0ms});
    open();
    auto since = [](const std::vector<QDateTime>& at) {
        std::vector<qint64> s;
        for (const QDateTime& d : at) s.push_back(kStart.msecsTo(d) / 1000);
        return s;
    };
    EXPECT_EQ(since(fake.createdAt), (std::vector<qint64>{0, 2, 6, 14}));
    EXPECT_EQ(since(fake.waitedAt), (std::vector<qint64>{14, 30, 60, 62, 64}));
    EXPECT_EQ(fake.slept, (std::vector<qint64>{2000, 4000, 8000, 16000, 30000, 2000, 2000}));
    EXPECT_EQ(panel->phase(), Phase::waiting);
    EXPECT_EQ(panel->square(), QStringLiteral("qr")) << "the code stays while its poll fails";
    EXPECT_EQ(panel->status(), QStringLiteral("Could not reach the server. Retrying…"));
}

TEST_F(TvPairPanelTest, CreatesThatNoSenderCouldUseAreFailures) {
    struct Case {
        const char* name;
        TvPairSession session;
    };
    const QDateTime later = kStart.addSecs(300);
    // Each row spoils one field of an otherwise usable session. The code must be six ASCII digits:
    // the Persian digits are digits in Unicode but are refused as well.
    const Case cases[] = {
        {"five digits", {"s1", "48291", "tok", "https://pair.example.com/p", later}},
        {"Persian digits",
         {"s1", "\u06F4\u06F8\u06F2\u06F9\u06F1\u06F3", "tok", "https://pair.example.com/p", later}},
        {"letters", {"s1", "48a913", "tok", "https://pair.example.com/p", later}},
        {"no id", {"", "482913", "tok", "https://pair.example.com/p", later}},
        {"no poll token", {"s1", "482913", "", "https://pair.example.com/p", later}},
        {"no pair URL", {"s1", "482913", "tok", "", later}},
    };
    for (const Case& c : cases) {
        fresh();
        fake.creates.push_back({c.session, 0ms});
        open();
        // The pause before the retry takes no real time, so the second create is already holding
        // and the phase is back to opening. The error phase in between can be found only in the
        // log.
        EXPECT_EQ(panel->phase(), Phase::opening) << c.name << ": the next try runs";
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const Shown& s) { return s.phase == "error"; }))
            << c.name;
        EXPECT_FALSE(panel->hasSession()) << c.name;
        EXPECT_EQ(panel->square(), QStringLiteral("spinner")) << c.name;
        EXPECT_EQ(panel->status(), QStringLiteral("Could not reach the server. Retrying…")) << c.name;
        EXPECT_EQ(fake.createdAt.size(), 2u) << c.name << ": retried after the delay";
        EXPECT_TRUE(fake.waitedAt.empty()) << c.name;
    }
}

TEST_F(TvPairPanelTest, ABackendAnsweringAtOnceIsAskedNoMoreOftenThanEveryTwoSeconds) {
    fake.createOk();
    fake.waitGives(kExpired);
    fake.createOk();
    fake.waitGives(kExpired);
    fake.createOk();
    fake.waitGives(kPending);
    fake.waitGives(kPending);
    fake.waitGives(kPending);
    open();
    ASSERT_EQ(fake.createdAt.size(), 3u);
    // Two polls answered with expired, three with pending, and a sixth that holds because the
    // script has run out.
    ASSERT_EQ(fake.waitedAt.size(), 6u);
    for (const auto* at : {&fake.createdAt, &fake.waitedAt})
        for (std::size_t i = 1; i < at->size(); ++i)
            EXPECT_GE((*at)[i - 1].msecsTo((*at)[i]), 2000) << "call " << i;
}

TEST_F(TvPairPanelTest, ALongPollHeldToItsTimeOutKeepsTheCodeUntilTheSessionExpires) {
    // Polls start at 0, 40 and 80s. The third begins before the expiry at 100s and is answered at
    // 120s, so only then does the panel replace the session. The code must stay on screen until
    // that answer.
    fake.createOk(100);  // expires 100 s after creation
    fake.createOk();
    fake.waitGives(kPending, 40s);
    fake.waitGives(kPending, 40s);
    fake.waitGives(kPending, 40s);
    open();
    EXPECT_EQ(fake.waitedIds, (std::vector<QString>{QStringLiteral("s1"), QStringLiteral("s1"),
                                                    QStringLiteral("s1"), QStringLiteral("s2")}));
    // Reduces the log to the sequence of distinct codes, skipping states without one. Going back
    // to an earlier code, or showing a third, would change the list.
    std::vector<QString> codes;
    for (const Shown& s : log)
        if (!s.code.isEmpty() && (codes.empty() || codes.back() != s.code)) codes.push_back(s.code);
    EXPECT_EQ(codes, (std::vector<QString>{QStringLiteral("482 911"), QStringLiteral("482 912")}));
}

TEST_F(TvPairPanelTest, TheCountdownShowsZeroOnceTheExpiryPassesBeforeTheNextPoll) {
    fake.createOk(60);
    open();
    EXPECT_EQ(panel->left(), QStringLiteral("1:00"));
    int changes = 0;
    QObject::connect(panel.get(), &TvPairPanelState::changed, [&] { ++changes; });
    // Leaves 500ms of the 60s. Part of a second is dropped, so the text already reads 0:00; after
    // 30s more the time left is negative and the text must stay there.
    fake.now = fake.now.addMSecs(59'500);
    panel->tick();
    EXPECT_EQ(panel->left(), QStringLiteral("0:00"));
    fake.now = fake.now.addSecs(30);
    panel->tick();
    EXPECT_EQ(panel->left(), QStringLiteral("0:00"));
    EXPECT_EQ(panel->status(), QStringLiteral("Waiting for your phone…  ·  Refreshes in 0:00"));
    EXPECT_EQ(changes, 2) << "each tick while waiting is a change";
}

TEST_F(TvPairPanelTest, LeavingCancelsTheHeldPollAndNothingRunsAfterwards) {
    fake.createOk();
    open();
    ASSERT_EQ(fake.tokens.size(), 1u);
    const HttpCancel token = fake.tokens[0];
    EXPECT_FALSE(token.isCancelled());
    panel.reset();
    // Lets the poll released by the cancel finish before the counts are checked, so a retry it
    // might start would be seen.
    t::settle(fake.held);
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(fake.createdAt.size(), 1u);
    EXPECT_EQ(fake.waitedAt.size(), 1u);
    EXPECT_TRUE(fake.slept.empty()) << "no retry after a cancel";
}

// Wherever the panel waits when it goes, its steps end inside its destructor: none is left
// suspended on a call that may answer only after the window, or never.
TEST_F(TvPairPanelTest, GoingEndsEveryStepBeforeTheDestructorReturns) {
    struct Case {
        const char* name;
        std::function<void(Fake&)> script;
        std::function<void(TvPairPanelState&)> act;
        Phase phase;  // where the panel waits
    };
    const auto none = [](TvPairPanelState&) {};
    // Each row stops the panel at a different await. The store row shows adding before any offer
    // is made: the link can be checked for a duplicate only once the stored subscriptions have
    // loaded.
    const Case cases[] = {
        {"creating a session", [](Fake&) {}, none, Phase::opening},
        {"a poll deaf to its cancel",
         [](Fake& f) {
             f.deafWait = true;
             f.createOk();
         },
         none, Phase::waiting},
        {"the pause before a retry",
         [](Fake& f) {
             f.realSleeps = true;
             f.creates.push_back({noLine(), 0ms});
         },
         none, Phase::error},
        {"the store still loading",
         [](Fake& f) {
             f.holdReady = true;
             f.createOk();
             f.waitGives(paired(kLink));
         },
         none, Phase::adding},
        {"the download of an accepted link",
         [](Fake& f) {
             f.holdAdd = true;
             f.createOk();
             f.waitGives(paired(kLink));
         },
         [](TvPairPanelState& p) { p.acceptOffer(); }, Phase::adding},
    };
    for (const Case& c : cases) {
        fresh();
        c.script(fake);
        open();
        c.act(*panel);
        ASSERT_EQ(panel->phase(), c.phase) << c.name;
        // The counter is shared, so it can be read after the panel is destroyed. It must be above
        // zero first, or the later check for zero would prove nothing.
        const std::shared_ptr<const int> steps = panel->steps();
        ASSERT_GT(*steps, 0) << c.name;
        const std::size_t creates = fake.createdAt.size();
        const std::size_t waits = fake.waitedAt.size();
        panel.reset();
        EXPECT_EQ(*steps, 0) << c.name << ": a step outlived the panel";
        // Gives a stray step something to use: a loop that went on after the late answers would
        // make another create or poll and change the counts taken above.
        fake.createOk();
        fake.waitGives(kPending);
        fake.dropHolds();  // the held calls answer late
        EXPECT_EQ(fake.createdAt.size(), creates) << c.name;
        EXPECT_EQ(fake.waitedAt.size(), waits) << c.name;
        // One download is expected in the row that accepts the offer and none in the others, so
        // this bound covers the whole table.
        EXPECT_TRUE(fake.added.size() <= 1u) << c.name;
    }
}

TEST_F(TvPairPanelTest, APauseEndsOnItsTimeOrAtOnceOnAStop) {
    QElapsedTimer clock;
    clock.start();
    HttpCancel stop;
    std::optional<bool> full;
    // Has no captures because it is a coroutine: the handle and the output pointer are parameters,
    // kept in its frame. The pointer's target must outlive the task.
    const auto record = [](HttpCancel s, std::optional<bool>* out) -> QCoro::Task<void> {
        auto pausing = harlix::pauseUnlessStopped(30ms, std::move(s));
        *out = co_await pausing;
    };
    auto running = record(stop, &full);
    ASSERT_TRUE(QTest::qWaitFor([&] { return full.has_value(); }, 5000));
    EXPECT_TRUE(*full);
    // Slightly below the 30ms asked for, as a timer may fire a little early.
    EXPECT_GE(clock.elapsed(), 25);

    full.reset();
    auto stopped = record(stop, &full);
    EXPECT_FALSE(full.has_value());
    // No event loop runs between this call and the check after it, so the result can be there only
    // if cancel() resumes the pause itself.
    stop.cancel();
    ASSERT_TRUE(full.has_value()) << "a stop resumes the pause inside cancel";
    EXPECT_FALSE(*full);
    full.reset();
    auto late = record(stop, &full);
    ASSERT_TRUE(full.has_value()) << "a pause after the stop does not wait";
    EXPECT_FALSE(*full);
}

TEST_F(TvPairPanelTest, LeavingWhileASessionIsBeingCreatedTouchesNothingWhenItAnswers) {
    open();  // the create holds
    ASSERT_EQ(fake.createdAt.size(), 1u);
    panel.reset();
    fake.createOk();
    // The held create now answers with a failed connection. A loop still alive would pause before
    // a retry, so the empty list of pauses is the telling check here.
    fake.dropHolds();
    EXPECT_TRUE(fake.waitedAt.empty());
    EXPECT_TRUE(fake.slept.empty());
}

TEST_F(TvPairPanelTest, TimeLeftShortAddressAndLayout) {
    struct LeftCase {
        const char* name;
        std::optional<qint64> inMs;
        const char* text;
    };
    // Part of a second is dropped: 59.9s reads 0:59, and 545s is nine minutes and five seconds,
    // padded to 9:05. Having no session gives an empty text, unlike an expired one, which gives
    // 0:00.
    const LeftCase lefts[] = {
        {"no session", std::nullopt, ""},   {"passed", -1000, "0:00"},   {"now", 0, "0:00"},
        {"under a minute", 59'900, "0:59"}, {"padded", 545'000, "9:05"}, {"ten minutes", 600'000, "10:00"},
    };
    for (const LeftCase& c : lefts) {
        const auto expiry = c.inMs ? std::optional<QDateTime>(kStart.addMSecs(*c.inMs)) : std::nullopt;
        EXPECT_EQ(harlix::tvLeftText(expiry, kStart), QString::fromUtf8(c.text)) << c.name;
    }
    struct UrlCase {
        const char* name;
        const char* url;
        const char* shortUrl;
    };
    // The short address keeps only the host and puts /tv after it; scheme, port, path and query
    // go. Text without a host comes back unchanged.
    const UrlCase urls[] = {
        {"host and path", "https://pair.example.com/p/abc?x=1", "pair.example.com/tv"},
        {"with a port", "https://pair.example.com:8443/p", "pair.example.com/tv"},
        {"no URL", "pair code 12", "pair code 12"},
        {"no host", "mailto:someone", "mailto:someone"},
    };
    for (const UrlCase& c : urls)
        EXPECT_EQ(harlix::tvShortUrl(QString::fromUtf8(c.url)), QString::fromUtf8(c.shortUrl)) << c.name;
    EXPECT_EQ(harlix::tvCodeShown(QStringLiteral("482913")), QStringLiteral("482 913"));

    struct LayoutCase {
        const char* name;
        qreal width, height;
        qreal scale;
        bool sideBySide;
    };
    // The scale is the height divided by 540, kept between 0.85 and 1.6: 702 gives 1.3, 300 would
    // give about 0.56 and is raised, 1080 would give 2 and is lowered. The width alone decides the
    // layout, with 720 the first value that is side by side.
    const LayoutCase layouts[] = {
        {"narrow and short", 719, 300, 0.85, false},
        {"720 wide", 720, 540, 1.0, true},
        {"tall", 1200, 1080, 1.6, true},
        {"between", 900, 702, 1.3, true},
    };
    for (const LayoutCase& c : layouts) {
        EXPECT_NEAR(TvPairPanelState::scaleFor(c.height), c.scale, 1e-9) << c.name;
        EXPECT_EQ(TvPairPanelState::sideBySideAt(c.width), c.sideBySide) << c.name;
    }
}

TEST_F(TvPairPanelTest, PersianTextsComeFromTheTvTable) {
    fake.createOk();
    fake.waitGives(paired(kLink));
    // The language is passed in rather than taken from the system, so the result is the same on
    // any machine. The offer is a good state to check, as it shows a title, two buttons and a text
    // with the host put in.
    open("fa");
    EXPECT_EQ(panel->title(), QStringLiteral("این اشتراک اضافه شود؟"));
    EXPECT_EQ(panel->buttons(), (QStringList{QStringLiteral("افزودن"), QStringLiteral("اضافه نکن")}));
    EXPECT_EQ(panel->from(), QStringLiteral("از sub.example.com"));
}

}  // namespace
