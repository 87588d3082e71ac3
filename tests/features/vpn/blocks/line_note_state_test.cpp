// The poor-line note's schedule on a virtual clock, and once on the real measurement against
// targets in a network namespace of the test's own.
#include "features/vpn/blocks/line_note_state.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/state/app_activity.h"
#include "support/net_namespace.h"
#include "support/netns_thread.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/tcp_listener.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

using std::chrono::milliseconds;

// Drives the note's schedule on a virtual clock, so minutes of waiting take no real time, and
// compares what the note signals with an expected log. A run is given queued answers in place of
// measurements, and timed changes of tunnel, window, sweep or speed test; both hang on the same
// clock as the note, which fixes the order of events. Two tests leave that harness: one ties the
// note to the app's window activity, the other measures over real sockets while the schedule
// itself stays virtual.
struct Answer {
    LineLevel level;
    int takesMs = 0;
};

struct Change {
    int at;
    std::function<void(LineNoteState&)> apply;
};

Change vpn(int at, VpnState s) {
    return {at, [s](LineNoteState& n) { n.setStatus(s); }};
}
Change visible(int at, bool on) {
    return {at, [on](LineNoteState& n) { n.setWindowVisible(on); }};
}
Change sweep(int at, bool on) {
    return {at, [on](LineNoteState& n) { n.setSweepRunning(on); }};
}
Change speed(int at, SpeedPhase p) {
    return {at, [p](LineNoteState& n) { n.setSpeedPhase(p); }};
}
Change reconnecting(int at, bool on) {
    return {at, [on](LineNoteState& n) { n.setReconnecting(on); }};
}

// Both parameters are taken by value because the coroutine may sleep past the end of the call that
// made it; its frame then keeps its own answer and a share of the clock. With `takesMs` 0 it never
// suspends.
QCoro::Task<LineLevel> answerAfter(Answer a, std::shared_ptr<VirtualLineNoteTimers> clock) {
    if (a.takesMs > 0) co_await clock->after(milliseconds(a.takesMs));
    co_return a.level;
}

// A note on a virtual clock whose measurements are the queued answers (good once none is left),
// with everything it says written down as "MS what".
class NoteRun {
public:
    NoteRun(std::deque<Answer> answers, const std::vector<Change>& changes, bool startVisible = true)
        : answers_(std::move(answers)), clock_(std::make_shared<VirtualLineNoteTimers>()) {
        for (const Change& c : changes)
            scheduled_.push_back(clock_->start(milliseconds(c.at), [this, apply = c.apply] {
                // A change due later than the last `until` fires while the destructor drains the
                // clock, when the note is already gone.
                if (note_) apply(*note_);
            }));
        LineNoteParts parts;
        parts.timers = clock_;
        parts.visible = startVisible;
        parts.strings = Strings(QLocale(QStringLiteral("en")));
        parts.measure = [this] {
            // Each measurement takes one answer from the front; an empty queue answers good at
            // once, which is why some cases list no answers yet expect "measured good".
            const Answer a = answers_.empty() ? Answer{LineLevel::good} : answers_.front();
            if (!answers_.empty()) answers_.pop_front();
            return answerAfter(a, clock_);
        };
        note_ = std::make_unique<LineNoteState>(std::move(parts));
        QObject::connect(note_.get(), &LineNoteState::armed,
                         [this](qint64 ms) { log("armed " + std::to_string(ms)); });
        QObject::connect(note_.get(), &LineNoteState::measured, [this](LineLevel level, bool kept) {
            log("measured " + lineLevelName(level).toStdString() + (kept ? "" : " dropped"));
        });
        QObject::connect(note_.get(), &LineNoteState::noteChanged, [this] {
            log("shows " + (note_->key().isEmpty() ? std::string("nothing") : note_->key().toStdString()));
        });
        // Started only after the signals are connected, or the first line, "0 armed 2000", would
        // be missed.
        note_->start();
    }
    // The note must go before the loop: alive, it would arm a new check after each one it
    // finishes, and the clock would go on having something due.
    ~NoteRun() {
        // Lets a measurement still under way end unheard, as the note's end does in the app.
        note_.reset();
        while (const auto next = clock_->nextDue()) clock_->advanceTo(*next);
    }

    // Takes a time since the start, not a span, and what is due exactly then still runs. Returns
    // the whole log so far.
    const std::vector<std::string>& until(int ms) {
        clock_->advanceTo(milliseconds(ms));
        return log_;
    }
    LineNoteState& note() { return *note_; }

private:
    void log(const std::string& what) { log_.push_back(std::to_string(clock_->now().count()) + " " + what); }

    std::deque<Answer> answers_;
    std::shared_ptr<VirtualLineNoteTimers> clock_;
    std::vector<std::unique_ptr<LineNoteTimer>> scheduled_;
    std::unique_ptr<LineNoteState> note_;
    std::vector<std::string> log_;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

TEST(LineNoteSchedule, OnTheVirtualClock) {
    using L = LineLevel;
    struct Case {
        const char* name;
        std::deque<Answer> answers;
        // A change that alters nothing shown or armed leaves no line: disconnecting at 20000 still
        // counts as a tunnel, and the note returns at 25000 from the remembered level, with no new
        // measurement.
        std::vector<Change> changes;
        int until;
        // Order counts too: within one millisecond a result is logged first, then what it shows,
        // then the next check.
        std::vector<std::string> expected;
    };
    // The waits are 2000 to the first check, 4000 after a bad level not yet confirmed, 60000 after
    // a confirmed or good one, and 10000 when a tunnel or a running test is in the way. Another
    // bad level starts the confirming anew: weak at 2000 and offline at 6000 show nothing, offline
    // at 10000 shows. A slow answer is judged when it ends: begun at 2000 and taking 3000, it is
    // dropped at 5000 since connecting began at 3000. One taking 5000 ends at 7000, and the check
    // due at 4500 leaves no line.
    const Case cases[] = {
        {"two weak results 4 s apart show the note and wait 60 s",
         {{L::weak}, {L::weak}},
         {},
         66000,
         {"0 armed 2000", "2000 measured weak", "2000 armed 4000", "6000 measured weak",
          "6000 shows lineWeak", "6000 armed 60000", "66000 measured good", "66000 shows nothing",
          "66000 armed 60000"}},
        {"a new bad level is measured again before it shows",
         {{L::weak}, {L::offline}, {L::offline}},
         {},
         10000,
         {"0 armed 2000", "2000 measured weak", "2000 armed 4000", "6000 measured offline", "6000 armed 4000",
          "10000 measured offline", "10000 shows lineOffline", "10000 armed 60000"}},
        {"weak then good shows nothing",
         {{L::weak}, {L::good}},
         {},
         6000,
         {"0 armed 2000", "2000 measured weak", "2000 armed 4000", "6000 measured good", "6000 armed 60000"}},
        {"a result that ends after a connection began is dropped",
         {{L::weak, 3000}},
         {vpn(3000, VpnState::connecting)},
         15000,
         {"0 armed 2000", "5000 measured weak dropped", "5000 armed 10000", "15000 armed 10000"}},
        {"hiding stops the checks, showing checks 1 s later",
         {},
         {visible(1000, false), visible(30000, true)},
         31000,
         {"0 armed 2000", "30000 armed 1000", "31000 measured good", "31000 armed 60000"}},
        {"a speed test makes the note wait in steps of 10 s",
         {},
         {speed(1000, SpeedPhase::download), speed(15000, SpeedPhase::done)},
         22000,
         {"0 armed 2000", "2000 armed 10000", "12000 armed 10000", "22000 measured good",
          "22000 armed 60000"}},
        {"a sweep makes the note wait in steps of 10 s",
         {},
         {sweep(1000, true), sweep(13000, false)},
         22000,
         {"0 armed 2000", "2000 armed 10000", "12000 armed 10000", "22000 measured good",
          "22000 armed 60000"}},
        {"a pending reconnect counts as a tunnel",
         {},
         {reconnecting(0, true)},
         12000,
         {"0 armed 2000", "2000 armed 10000", "12000 armed 10000"}},
        {"a tunnel that failed lets the note measure",
         {{L::restricted}, {L::restricted}},
         {vpn(0, VpnState::error)},
         6000,
         {"0 armed 2000", "2000 measured restricted", "2000 armed 4000", "6000 measured restricted",
          "6000 shows lineRestricted", "6000 armed 60000"}},
        {"connecting hides a shown note at once, disconnecting shows it again",
         {{L::foreignSlow}, {L::foreignSlow}},
         {vpn(7000, VpnState::connected), vpn(20000, VpnState::disconnecting),
          vpn(25000, VpnState::disconnected)},
         30000,
         {"0 armed 2000", "2000 measured foreignSlow", "2000 armed 4000", "6000 measured foreignSlow",
          "6000 shows lineForeignSlow", "6000 armed 60000", "7000 shows nothing",
          "25000 shows lineForeignSlow"}},
        {"a check that falls due during a measurement does nothing",
         {{L::weak, 5000}, {L::weak}},
         {visible(3000, false), visible(3500, true)},
         11000,
         {"0 armed 2000", "3500 armed 1000", "7000 measured weak", "7000 armed 4000", "11000 measured weak",
          "11000 shows lineWeak", "11000 armed 60000"}},
    };
    for (const Case& c : cases) {
        NoteRun run(c.answers, c.changes);
        EXPECT_EQ(joined(run.until(c.until)), joined(c.expected)) << c.name;
    }
}

// The first check is armed even while hidden, but when it falls due at 2000 it leaves no line;
// being shown at 5000 arms a fresh one for 6000.
TEST(LineNoteSchedule, AHiddenStartWaitsForTheWindow) {
    NoteRun run({}, {visible(5000, true)}, /*startVisible=*/false);
    EXPECT_EQ(joined(run.until(6000)),
              joined({"0 armed 2000", "5000 armed 1000", "6000 measured good", "6000 armed 60000"}));
}

TEST(LineNoteSchedule, TextsAreTheLevelsKeysInTheLanguage) {
    struct Case {
        const char* name;
        LineLevel level;
        const char* key;
    };
    const Case cases[] = {{"weak", LineLevel::weak, "lineWeak"},
                          {"foreign slow", LineLevel::foreignSlow, "lineForeignSlow"},
                          {"restricted", LineLevel::restricted, "lineRestricted"},
                          {"offline", LineLevel::offline, "lineOffline"},
                          {"good", LineLevel::good, ""}};
    for (const Case& c : cases) {
        // A bad level needs two equal results, at 2000 and at 2000 + 4000, before the key is set,
        // so each answer is queued twice.
        NoteRun run({{c.level}, {c.level}}, {});
        run.until(6000);
        EXPECT_EQ(run.note().key().toStdString(), c.key) << c.name;
        const QString expected = *c.key ? Strings(QLocale(QStringLiteral("en"))).t(c.key) : QString();
        EXPECT_EQ(run.note().text(), expected) << c.name;
        // If the lookup gave back the key itself for a missing entry, both sides above would
        // match; this comparison catches that.
        if (*c.key) {
            EXPECT_NE(run.note().text(), QString::fromUtf8(c.key)) << c.name << ": the table has the key";
        }
    }
}

// Made as QML makes it, the note follows the window's activity: hidden, it cancels its check;
// shown again, it checks 1 s later.
TEST(LineNoteSchedule, TheAppsNoteFollowsTheWindow) {
    test::qtApp();
    // Activity is shared by the whole process, so the window is put in a known state before the
    // note is made.
    AppActivity::windowShown();
    std::vector<qint64> armed;
    {
        LineNoteState note;
        QObject::connect(&note, &LineNoteState::armed, [&](qint64 ms) { armed.push_back(ms); });
        // Called by hand, as no QML engine makes this note; it arms the first check, the 2000 in
        // the expected list.
        note.componentComplete();
        AppActivity::windowHidden();
        AppActivity::windowBlurred();  // no change of visibility: nothing
        AppActivity::windowShown();
        EXPECT_EQ(armed, (std::vector<qint64>{2000, 1000}));
    }
    AppActivity::windowHidden();  // a note that is gone hears nothing
    AppActivity::windowShown();
    EXPECT_EQ(armed.size(), 2u);
}

// The real measurement, against a listener at home and a refused port abroad inside a namespace
// of the test's own: two restricted results show the restricted note.
TEST(LineNoteSchedule, OnTheRealMeasurement) {
    test::qtApp();
    test::NetNamespace ns("linenote");
    ASSERT_TRUE(ns.ok()) << ns.error();
    // A new network namespace has its loopback interface down, and both targets are loopback
    // addresses.
    ASSERT_TRUE(ns.ip({"link", "set", "lo", "up"})) << ns.error();
    test::TcpListener home("127.0.0.2", &ns);
    ASSERT_TRUE(home.ok()) << home.error();
    test::ThreadInNamespace inside(ns);
    ASSERT_TRUE(inside.ok()) << inside.error();
    test::TempDir dir;
    const std::string refused = "127.0.0.3:" + std::to_string(test::closedPort("127.0.0.3"));
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the measurement needs it.
    std::ofstream(dir / "builtin.json") << R"({"lineTargets": {"domestic": [")" << home.target()
                                        << R"("], "international": [")" << refused << R"("]}})";
    test::ScopedEnv builtin("HARLIX_BUILTIN", (dir / "builtin.json").string());

    auto clock = std::make_shared<VirtualLineNoteTimers>();
    LineNoteParts parts;
    parts.timers = clock;
    parts.measure = [] { return LineQuality::measureLine(); };
    parts.strings = Strings(QLocale(QStringLiteral("en")));
    LineNoteState note(std::move(parts));
    std::vector<std::string> results;
    QObject::connect(&note, &LineNoteState::measured, [&](LineLevel level, bool kept) {
        results.push_back(lineLevelName(level).toStdString() + (kept ? "" : " dropped"));
    });
    note.start();
    // The schedule waits on the virtual clock, but sockets need real time and a running event
    // loop, so this turns the loop until `n` results are in or 20 s have passed.
    const auto measuredTimes = [&](std::size_t n) {
        return test::pollUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                return results.size() >= n;
            },
            std::chrono::seconds(20), milliseconds(1));
    };
    clock->advanceTo(milliseconds(2000));
    ASSERT_TRUE(measuredTimes(1));
    EXPECT_EQ(note.key(), QString()) << "one bad result is not trusted yet";
    // However long the sockets took, the virtual clock still stands at 2000, so the confirming
    // check is due at 2000 + 4000.
    ASSERT_EQ(clock->nextDue(), milliseconds(6000));
    clock->advanceTo(milliseconds(6000));
    ASSERT_TRUE(measuredTimes(2));
    EXPECT_EQ(joined(results), joined({"restricted", "restricted"}));
    EXPECT_EQ(note.key(), QStringLiteral("lineRestricted"));
    // 6000 + 60000: a confirmed level gets the long wait.
    EXPECT_EQ(clock->nextDue(), milliseconds(66000));
}

}  // namespace
}  // namespace harlix
