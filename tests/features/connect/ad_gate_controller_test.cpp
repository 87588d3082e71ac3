/*
 * Runs the gate that stops a live tunnel before it dials the next one, with the connection
 * controller replaced by a fake. Gate wires the callbacks in AdGateParts to a FakeVpn, which
 * records each call as a line of text and becomes disconnected after a set number of status reads,
 * so tests count polls and need not measure time. Requests are coroutines: a test either awaits
 * one to its end or holds several so that they overlap. The checks look at the order of the
 * recorded calls, the gate's pending marks and the read counter.
 */
#include "features/connect/ad_gate_controller.h"

#include "core/l10n/strings.h"
#include "support/qt_app.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <stdexcept>
#include <string>
#include <vector>

namespace harlix {
namespace {

using test::await;

// The link is derived from the name alone, so building an entry again gives an equal uri and tests
// can compare against entry("C").uri without keeping the first one.
ConfigEntry entry(const char* name) {
    return ConfigEntry{QString::fromUtf8(name),
                       QStringLiteral("vless://id@%1.example:443#%1").arg(QString::fromUtf8(name))};
}

// The connection controller as the gate sees it: a stop lands after a number of status reads.
struct FakeVpn {
    VpnState status = VpnState::disconnected;
    std::optional<QString> activeUri;
    int readsUntilStopped = 2;  // after a disconnect; -1: the stop never lands
    // -1 means that no stop is under way; disconnect sets it to 0, and read() counts up from
    // there.
    int readsSinceStop = -1;
    int statusReads = 0;
    bool failDisconnect = false;
    std::vector<std::string> calls;
    std::function<void()> onDial;  // runs inside connect and connectBest

    VpnState read() {
        ++statusReads;
        // With readsUntilStopped at 2, the first two reads after a stop still say disconnecting
        // and the third, counted as 3 > 2, says disconnected. The increment stands last in the
        // condition so that nothing is counted before a stop, or when the stop is never to land.
        if (readsSinceStop >= 0 && readsUntilStopped >= 0 && ++readsSinceStop > readsUntilStopped) {
            status = VpnState::disconnected;
            readsSinceStop = -1;
        }
        return status;
    }
};

// Suspends on a Qt timer instead of blocking, so the event loop keeps turning and other pending
// requests can run in between.
QCoro::Task<void> pause(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await qCoro(timer).waitForTimeout();
}

// waitFor does not pass a coroutine's exception on, so it is caught inside one.
QCoro::Task<bool> raisedStopRefused(QCoro::Task<void> task) {
    // Only the fake's own message gives true. A task that ends normally gives false, and so does a
    // runtime_error with another text.
    try {
        co_await std::move(task);
    } catch (const std::runtime_error& e) {
        co_return std::string(e.what()) == "stop refused";
    }
    co_return false;
}

// Announces a publication of the connection controller's record, as the real one does on each.
class StatusSource final : public Notifier<int> {
public:
    StatusSource() : Notifier<int>(0) {}
    // The number goes up each time, so two publications never carry the same value. It says
    // nothing about the status itself, which the gate gets from parts.status.
    void announce() { publish(*state() + 1); }
};

// Runs the event loop until the condition holds, for at most five seconds.
bool spinUntil(const std::function<bool()>& condition) {
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The condition is evaluated once more for the result, so it should have no side effects.
    return condition();
}

// The callbacks capture this, so a Gate must stay where it was built and not be copied or moved.
// gate is declared last and therefore released before the fake and the rows that its callbacks
// use.
struct Gate {
    FakeVpn vpn;
    std::vector<PingedConfig> free;
    std::shared_ptr<AdGateController> gate;

    // The short default period keeps polling tests quick. Without a statusChanges source, a wait
    // can end only by its period.
    explicit Gate(std::chrono::milliseconds pollEvery = std::chrono::milliseconds(1),
                  std::shared_ptr<NotifierBase> statusChanges = nullptr) {
        test::qtApp();
        AdGateParts parts;
        parts.status = [this] { return vpn.read(); };
        parts.activeUri = [this] { return vpn.activeUri; };
        parts.connect = [this](ConfigEntry e, bool persist) -> QCoro::Task<bool> {
            vpn.calls.push_back("connect " + e.remark.toStdString() + (persist ? " persist" : " once"));
            // onDial runs before the first suspension, so it sees the gate's marks while the dial
            // is still in progress.
            if (vpn.onDial) vpn.onDial();
            co_await pause(1);
            vpn.status = VpnState::connecting;
            co_return true;
        };
        parts.connectBest = [this](std::vector<ConfigEntry> entries, QString remark,
                                   bool persist) -> QCoro::Task<bool> {
            std::string line = "best " + remark.toStdString();
            for (const ConfigEntry& e : entries) line += " " + e.remark.toStdString();
            vpn.calls.push_back(line + (persist ? " persist" : " once"));
            if (vpn.onDial) vpn.onDial();
            co_await pause(1);
            co_return true;
        };
        parts.disconnect = [this]() -> QCoro::Task<void> {
            vpn.calls.push_back("disconnect");
            // The failure comes after the call is recorded but before the status changes, so a
            // refused stop leaves the tunnel as it was.
            if (vpn.failDisconnect) throw std::runtime_error("stop refused");
            // A stop while already disconnected is recorded but starts no count. A second stop
            // during disconnecting starts the count again from 0.
            if (vpn.status != VpnState::disconnected) {
                vpn.status = VpnState::disconnecting;
                vpn.readsSinceStop = 0;
            }
            co_return;
        };
        parts.freeRows = [this] { return free; };
        parts.strings = [] { return Strings(QLocale(QLocale::English)); };
        parts.pollEvery = pollEvery;
        parts.statusChanges = std::move(statusChanges);
        gate = AdGateController::create(std::move(parts));
    }
};

struct DialCase {
    std::string name;
    VpnState before;
    // A function rather than a ready task, because the gate it runs on is created later, once per
    // case.
    std::function<QCoro::Task<void>(AdGateController&)> request;
    std::vector<std::string> calls;
};

// The false given to connectWithAds is not the persist flag that reaches connect: those rows
// expect persist, and connectFree alone expects once. Disconnected and error count as down; the
// other three states get a stop first, even when one is already under way.
TEST(AdGate, StopsALiveTunnelBeforeDialling) {
    const DialCase cases[] = {
        {"a row while disconnected: no stop, kept as the live session",
         VpnState::disconnected,
         [](AdGateController& g) { return g.connectWithAds(entry("A"), false); },
         {"connect A persist"}},
        {"a free row: not kept as the live session",
         VpnState::disconnected,
         [](AdGateController& g) { return g.connectFree(entry("F")); },
         {"connect F once"}},
        {"a best-of request",
         VpnState::disconnected,
         [](AdGateController& g) {
             return g.connectBestWithAds({entry("A"), entry("B")}, QStringLiteral("Group"));
         },
         {"best Group A B persist"}},
        {"a row while connected",
         VpnState::connected,
         [](AdGateController& g) { return g.connectWithAds(entry("B"), false); },
         {"disconnect", "connect B persist"}},
        {"a row while connecting",
         VpnState::connecting,
         [](AdGateController& g) { return g.connectWithAds(entry("B"), false); },
         {"disconnect", "connect B persist"}},
        {"a row while disconnecting",
         VpnState::disconnecting,
         [](AdGateController& g) { return g.connectWithAds(entry("B"), false); },
         {"disconnect", "connect B persist"}},
        {"a row after an error: nothing to stop",
         VpnState::error,
         [](AdGateController& g) { return g.connectWithAds(entry("B"), false); },
         {"connect B persist"}},
        {"a best-of request while connected",
         VpnState::connected,
         [](AdGateController& g) { return g.connectBestWithAds({entry("C")}, QStringLiteral("G")); },
         {"disconnect", "best G C persist"}},
    };
    for (const DialCase& c : cases) {
        Gate t;
        t.vpn.status = c.before;
        await(c.request(*t.gate));
        EXPECT_EQ(t.vpn.calls, c.calls) << c.name;
        EXPECT_FALSE(t.gate->busy()) << c.name;
    }
}

TEST(AdGate, WaitsForTheStopAtMostThirtyPollsThenDials) {
    Gate landing;
    landing.vpn.status = VpnState::connected;
    landing.vpn.readsUntilStopped = 5;
    await(landing.gate->connectWithAds(entry("B"), false));
    // The first read, five unanswered polls, and the one that sees the stop.
    EXPECT_EQ(landing.vpn.statusReads, 7);
    EXPECT_EQ(landing.vpn.calls, (std::vector<std::string>{"disconnect", "connect B persist"}));

    Gate stuck;
    stuck.vpn.status = VpnState::connected;
    stuck.vpn.readsUntilStopped = -1;
    await(stuck.gate->connectWithAds(entry("B"), false));
    // One read before the stop and thirty polls after it make 31. When the polls run out, the gate
    // dials although the status still says disconnecting.
    EXPECT_EQ(stuck.vpn.statusReads, 31);
    EXPECT_EQ(stuck.vpn.calls, (std::vector<std::string>{"disconnect", "connect B persist"}));
}

// Each wait of the poll ends when the connection controller's status moves, not at its period
// (an hour here, so a missed wake shows as no dial); a publication that leaves the status as it
// was does not cut the wait, so traffic counters cannot use up the polls.
TEST(AdGate, AWaitForTheStopEndsWhenTheStatusMoves) {
    struct Case {
        std::string name;
        std::vector<VpnState> moves;  // announced one after another while the gate waits
        int reads;                    // status reads from the first to the one that sees the stop
    };
    const Case cases[] = {
        // the first read, the poll that began the wait, the one that sees the stop
        {"straight to disconnected", {VpnState::disconnected}, 3},
        {"a traffic update first, then down", {VpnState::disconnecting, VpnState::disconnected}, 3},
        // and one poll more that sees the error and waits again
        {"an error on the way, then down", {VpnState::error, VpnState::disconnected}, 4},
    };
    for (const Case& c : cases) {
        auto source = std::make_shared<StatusSource>();
        Gate t(std::chrono::hours(1), source);
        t.vpn.status = VpnState::connected;
        t.vpn.readsUntilStopped = -1;  // only the announcements move it
        QCoro::Task<void> b = t.gate->connectWithAds(entry("B"), false);
        // The recorded disconnect shows that the request has got as far as the stop; only then do
        // the announcements start.
        ASSERT_TRUE(spinUntil([&] { return t.vpn.calls.size() == 1; })) << c.name;
        for (VpnState move : c.moves) {
            // A few turns of the event loop let the gate settle into its wait, and would also let
            // a wrong early dial show up in the check below.
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
            EXPECT_EQ(t.vpn.calls, (std::vector<std::string>{"disconnect"})) << c.name;
            // The status must change before the announcement, because the gate reads it when it is
            // woken.
            t.vpn.status = move;
            source->announce();
        }
        // The gate reads the status in its wake-up check too; those reads are not polls.
        const int wakeReads = static_cast<int>(c.moves.size());
        EXPECT_TRUE(spinUntil([&] { return t.vpn.calls.size() == 2; })) << c.name;
        EXPECT_EQ(t.vpn.calls, (std::vector<std::string>{"disconnect", "connect B persist"})) << c.name;
        // Each announcement costs one wake-up read. In the error case the fake counts 6 reads, and
        // taking off 2 for the two moves leaves 4. In the traffic case the first move repeats
        // disconnecting, so the wait goes on and no poll is spent.
        EXPECT_EQ(t.vpn.statusReads - wakeReads, c.reads) << c.name;
        // Awaited only if the dial came: otherwise the request may still be inside its one-hour
        // wait and would hold up the test.
        if (t.vpn.calls.size() == 2) await(std::move(b));
    }
}

TEST(AdGate, OnlyTheNewestOfQuickTapsDialsAfterTheStop) {
    Gate t;
    t.vpn.status = VpnState::connected;
    t.vpn.readsUntilStopped = 3;
    std::vector<std::optional<QString>> markedWhileDialling;
    t.vpn.onDial = [&] { markedWhileDialling.push_back(t.gate->pendingUri()); };
    // A QCoro task starts at once and runs to its first suspension, so B has already asked for its
    // stop when C is requested, and C finds the tunnel still going down. That is why two
    // disconnects are expected.
    QCoro::Task<void> b = t.gate->connectWithAds(entry("B"), false);
    QCoro::Task<void> c = t.gate->connectWithAds(entry("C"), false);
    EXPECT_EQ(t.gate->pendingUri(), entry("C").uri);
    await(std::move(b));
    // B gave up; the mark is still C's.
    EXPECT_EQ(t.gate->pendingUri(), entry("C").uri);
    await(std::move(c));
    EXPECT_EQ(t.vpn.calls, (std::vector<std::string>{"disconnect", "disconnect", "connect C persist"}));
    // A single element means that a single dial took place, and it was made under C's mark.
    EXPECT_EQ(markedWhileDialling, (std::vector<std::optional<QString>>{entry("C").uri}));
    EXPECT_FALSE(t.gate->busy());
}

TEST(AdGate, TheUsersStopCancelsAJobWaitingForTheOldTunnel) {
    Gate t;
    t.vpn.status = VpnState::connected;
    t.vpn.readsUntilStopped = 4;
    QCoro::Task<void> b = t.gate->connectWithAds(entry("B"), false);
    EXPECT_TRUE(t.gate->busy());
    // This stop takes over from the waiting job: B wakes later, sees that it is no longer current
    // and ends without dialling. The two recorded disconnects are B's own and the user's.
    await(t.gate->disconnectWithAds());
    await(std::move(b));
    EXPECT_EQ(t.vpn.calls, (std::vector<std::string>{"disconnect", "disconnect"}));
    EXPECT_FALSE(t.gate->busy());

    // Without a job, a stop leaves the numbering alone.
    Gate idle;
    const int before = idle.gate->_sequence();
    // An idle stop must still reach the connection controller, even though there is no job to
    // cancel.
    await(idle.gate->disconnectWithAds());
    EXPECT_EQ(idle.gate->_sequence(), before);
    EXPECT_EQ(idle.vpn.calls, (std::vector<std::string>{"disconnect"}));
}

TEST(AdGate, MarksTheRequestBeingDialled) {
    Gate t;
    struct Seen {
        bool busy;
        std::optional<QString> uri;
        std::optional<AdGateController::PendingBest> best;
    };
    std::vector<Seen> seen;
    // The marks are gone once the awaited request returns, so they have to be captured from inside
    // the dial.
    t.vpn.onDial = [&] { seen.push_back({t.gate->busy(), t.gate->pendingUri(), t.gate->pendingBest()}); };
    await(t.gate->connectWithAds(entry("A"), false));
    await(t.gate->connectBestWithAds({entry("A"), entry("B")}, QStringLiteral("Fast ones")));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].busy);
    EXPECT_EQ(seen[0].uri, entry("A").uri);
    EXPECT_FALSE(seen[0].best.has_value());
    EXPECT_TRUE(seen[1].busy);
    // The two marks exclude each other: a single row sets the uri, a best-of request sets the
    // remark and its entries.
    EXPECT_EQ(seen[1].uri, std::nullopt);
    ASSERT_TRUE(seen[1].best.has_value());
    EXPECT_EQ(seen[1].best->remark, QStringLiteral("Fast ones"));
    ASSERT_EQ(seen[1].best->entries.size(), 2u);
    EXPECT_EQ(seen[1].best->entries[1].uri, entry("B").uri);
    EXPECT_FALSE(t.gate->busy());
    EXPECT_EQ(t.gate->pendingBest().has_value(), false);
}

TEST(AdGate, AFailingStepReachesTheCallerAfterTheMarkIsCleared) {
    Gate t;
    t.vpn.status = VpnState::connected;
    t.vpn.failDisconnect = true;
    EXPECT_TRUE(await(raisedStopRefused(t.gate->connectWithAds(entry("B"), false))));
    EXPECT_FALSE(t.gate->busy());
    EXPECT_EQ(t.gate->pendingUri(), std::nullopt);
    // No connect follows, so a failed stop ends the request, unlike a stop that merely takes too
    // long.
    EXPECT_EQ(t.vpn.calls, (std::vector<std::string>{"disconnect"}));
}

TEST(AdGate, TellsFreeLinksByExactLink) {
    Gate t;
    const QString freeLink = QStringLiteral("vless://id@free.example:443?security=tls#Free");
    // The rows can be filled in after the gate exists because it asks for them through the
    // freeRows callback.
    t.free = {PingedConfig{ConfigEntry{QStringLiteral("Free"), freeLink}, std::nullopt, false}};
    struct Case {
        std::string name;
        std::optional<QString> uri;
        bool free;
    };
    const Case cases[] = {
        {"none", std::nullopt, false},
        {"empty", QString(), false},
        {"a free row's link", freeLink, true},
        {"the same server under another name",
         QStringLiteral("vless://id@free.example:443?security=tls#Other"), false},
        {"another link", entry("A").uri, false},
    };
    // The part after # counts as well: the same server with #Other in place of #Free is not a free
    // link.
    for (const Case& c : cases) EXPECT_EQ(t.gate->isFreeUri(c.uri), c.free) << c.name;
}

}  // namespace
}  // namespace harlix
