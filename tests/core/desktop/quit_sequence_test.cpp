// The quit sequence in this process, with stand-in steps on real timers and a stand-in exit that
// returns; the real exit is tested through harlix-inspect quit, in a child.
#include "core/desktop/quit_sequence.h"

#include "core/async_result.h"
#include "support/qt_app.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace harlix {
namespace {

using namespace std::chrono_literals;

enum class Answer { done, fail, hang, throws, afterTenMs };

// The real limits over 20: the same ratios (the steps' limits add up to more than the hard exit's).
QuitTimings scaled() {
    QuitTimings t;
    // The step limits below add up to 1200 ms, twice this. One or two hung steps can still end by
    // their own limits (disconnect and tray: 300 + 100 = 400 ms), while more or longer ones run
    // into the hard exit.
    t.hardExit = 600ms;
    t.disconnect = 300ms;
    t.proxy = 300ms;
    t.ping = 150ms;
    t.preventClose = 100ms;
    t.tray = 100ms;
    t.window = 150ms;
    t.flush = 100ms;
    return t;
}

class QuitSequenceTest : public ::testing::Test {
protected:
    // The timers and processEvents need an application object before any test body runs.
    void SetUp() override { test::qtApp(); }

    void TearDown() override {
        // Lets hung stand-ins finish so that no coroutine is left suspended.
        release.set(true);
        if (sequence) pumpUntil([this] { return sequence->finished(); }, 5000ms);
    }

    // Runs the event loop in short rounds and checks the condition between them. Running out of
    // time is not reported, so callers must check the outcome themselves.
    static void pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
        QDeadlineTimer deadline(limit);
        while (!condition() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }

    QCoro::Task<bool> standIn(QuitStep step, Answer answer) {
        // Recorded before any wait, so a step that hangs or throws still counts as called.
        calls.push_back(quitStepName(step).toStdString());
        events.push_back(calls.back());
        switch (answer) {
            case Answer::done:
                co_return true;
            case Answer::fail:
                co_return false;
            case Answer::throws:
                // Thrown inside a coroutine, so it reaches the sequence when the task is awaited.
                throw std::runtime_error("window manager gone");
            case Answer::hang: {
                // Every hung step waits on this one result, so a single set frees them all, and
                // the value set becomes their answer.
                const bool released = co_await release;
                co_return released;
            }
            case Answer::afterTenMs: {
                QTimer timer;
                // A coarse timer may fire slightly early, which would break the check that the
                // step took at least 10 ms.
                timer.setTimerType(Qt::PreciseTimer);
                timer.setSingleShot(true);
                timer.start(10ms);
                co_await timer;
                co_return true;
            }
        }
        // Reached by no enumerator, since each case above returns or throws.
        co_return true;
    }

    // Runs a quit with the given answers (every other step answers at once) to its exit.
    void quit(std::map<QuitStep, Answer> answers, bool disconnects = true, QuitTimings timings = {}) {
        QuitParts parts;
        parts.beginQuit = [this] { events.push_back("beginQuit"); };
        parts.hideWindow = [this] { events.push_back("hide"); };
        parts.needsDisconnect = [disconnects] { return disconnects; };
        // answers is captured by reference because stepOf is used only within this call. The
        // returned function outlives it in the sequence, so it holds its own copy of the answer.
        auto stepOf = [this, &answers](QuitStep step) -> QuitStepRun {
            // count comes first so that a step not listed gets done; operator[] alone would insert
            // the enum's first value.
            const Answer answer = answers.count(step) ? answers[step] : Answer::done;
            return [this, step, answer] { return standIn(step, answer); };
        };
        parts.disconnect = stepOf(QuitStep::disconnect);
        parts.proxy = stepOf(QuitStep::proxy);
        parts.ping = stepOf(QuitStep::ping);
        parts.preventClose = stepOf(QuitStep::preventClose);
        parts.tray = stepOf(QuitStep::tray);
        parts.window = stepOf(QuitStep::window);
        parts.flush = stepOf(QuitStep::flush);
        parts.hardExit = [this](QuitExit how, qint64 at) {
            // Counted rather than flagged, so that a second exit shows up.
            ++exits;
            exit = how;
            exitAt = at;
        };
        parts.timings = timings;
        sequence = QuitSequence::create(std::move(parts));
        EXPECT_TRUE(sequence->run());
        // Longer than 12000 ms, 20 times the hard exit in scaled(), so a late exit by the timer
        // would still be seen here.
        pumpUntil([this] { return exits > 0; }, 20000ms);
        // A fatal failure here leaves only quit(); the calling test carries on.
        ASSERT_EQ(exits, 1);
    }

    // One "step:outcome " per report, in report order and with a trailing space, which the
    // expected strings must include. A step without a report is absent.
    std::string outcomes() const {
        std::string out;
        for (const StepReport& r : sequence->reports())
            out += quitStepName(r.step).toStdString() + ":" + stepOutcomeName(r.outcome).toStdString() + " ";
        return out;
    }

    // Null if the step has no report.
    const StepReport* report(QuitStep step) const {
        for (const StepReport& r : sequence->reports())
            if (r.step == step) return &r;
        return nullptr;
    }

    // Left unset until a test or TearDown sets it, which is what makes hang hang.
    AsyncResult<bool> release;
    std::shared_ptr<QuitSequence> sequence;
    std::vector<std::string> calls;
    std::vector<std::string> events;
    int exits = 0;
    std::optional<QuitExit> exit;
    // Stays -1 until the exit made by quit() records its time.
    qint64 exitAt = -1;
};

TEST_F(QuitSequenceTest, EveryStepAnsweringRunsThemAllInOrderThenExits) {
    // The delay makes one step really suspend, so the order is tested across a wait and not only
    // with immediate answers.
    quit({{QuitStep::proxy, Answer::afterTenMs}});
    EXPECT_EQ(outcomes(),
              "disconnect:done proxy:done ping:done preventClose:done tray:done window:done flush:done ");
    EXPECT_EQ(calls, (std::vector<std::string>{"disconnect", "proxy", "ping", "preventClose", "tray",
                                               "window", "flush"}));
    // Unlike calls, events also holds the two actions that must come before the first step.
    EXPECT_EQ(events, (std::vector<std::string>{"beginQuit", "hide", "disconnect", "proxy", "ping",
                                                "preventClose", "tray", "window", "flush"}));
    EXPECT_EQ(exit, QuitExit::sequence);
    const StepReport* proxy = report(QuitStep::proxy);
    ASSERT_NE(proxy, nullptr);
    EXPECT_GE(proxy->endMs - proxy->startMs, 10) << "a step ends when it answers";
    EXPECT_GE(report(QuitStep::ping)->startMs, proxy->endMs) << "steps run one after another";
}

TEST_F(QuitSequenceTest, NoTunnelUpSkipsTheDisconnect) {
    quit({}, false);
    EXPECT_EQ(outcomes(),
              "disconnect:skipped proxy:done ping:done preventClose:done tray:done window:done flush:done ");
    // A skipped step is reported, but its function is never called.
    EXPECT_EQ(calls.front(), "proxy");
}

// answers lists only the steps that differ from done.
struct FailureCase {
    const char* name;
    std::map<QuitStep, Answer> answers;
    const char* outcomes;
};

TEST_F(QuitSequenceTest, FailuresEndOnlyTheirStepOrTheirBlock) {
    // preventClose, tray and window form a block: the first to fail skips the rest of it. The
    // other steps fail alone, and each case still exits by the sequence.
    const FailureCase cases[] = {
        {"a failed disconnect goes on",
         {{QuitStep::disconnect, Answer::fail}},
         "disconnect:failed proxy:done ping:done preventClose:done tray:done window:done flush:done "},
        {"failed proxy and ping go on",
         {{QuitStep::proxy, Answer::fail}, {QuitStep::ping, Answer::throws}},
         "disconnect:done proxy:failed ping:failed preventClose:done tray:done window:done flush:done "},
        {"prevent-close failing skips tray and window, not the flush",
         {{QuitStep::preventClose, Answer::fail}},
         "disconnect:done proxy:done ping:done preventClose:failed tray:skipped window:skipped flush:done "},
        {"a throwing tray removal skips the window",
         {{QuitStep::tray, Answer::throws}},
         "disconnect:done proxy:done ping:done preventClose:done tray:failed window:skipped flush:done "},
        {"a failed window and flush still exit",
         {{QuitStep::window, Answer::fail}, {QuitStep::flush, Answer::fail}},
         "disconnect:done proxy:done ping:done preventClose:done tray:done window:failed flush:failed "},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // Otherwise quit() would see the previous case's exit and stop pumping at once.
        exits = 0;
        quit(c.answers);
        EXPECT_EQ(outcomes(), c.outcomes);
        EXPECT_EQ(exit, QuitExit::sequence);
    }
}

TEST_F(QuitSequenceTest, AHungStepIsCutOffAtItsLimit) {
    // A timeout counts like a failure: proxy still follows disconnect, but window is skipped after
    // tray. The two limits take 400 ms, below the 600 ms hard exit, so the sequence itself exits.
    quit({{QuitStep::disconnect, Answer::hang}, {QuitStep::tray, Answer::hang}}, true, scaled());
    EXPECT_EQ(
        outcomes(),
        "disconnect:timeout proxy:done ping:done preventClose:done tray:timeout window:skipped flush:done ");
    const StepReport* disconnect = report(QuitStep::disconnect);
    // Only a lower bound, as a busy event loop may cut the step off later.
    EXPECT_GE(disconnect->endMs - disconnect->startMs, 300);
    const StepReport* tray = report(QuitStep::tray);
    EXPECT_GE(tray->endMs - tray->startMs, 100);
    EXPECT_EQ(exit, QuitExit::sequence);
}

TEST_F(QuitSequenceTest, HangsLongerThanTheHardExitEndByTheTimer) {
    // The disconnect is cut off at 300 ms; the proxy step's limit would end at 600, after the 500 ms exit.
    QuitTimings timings = scaled();
    // With the 600 ms of scaled(), the hard exit would fall together with the end of the proxy's
    // limit (300 + 300), and either could come first.
    timings.hardExit = 500ms;
    quit({{QuitStep::disconnect, Answer::hang}, {QuitStep::proxy, Answer::hang}}, true, timings);
    EXPECT_EQ(exit, QuitExit::timer);
    EXPECT_GE(exitAt, 500);
    EXPECT_EQ(outcomes(), "disconnect:timeout ") << "the proxy step was still running";
    // The steps left finish once released, and nothing exits a second time.
    release.set(true);
    pumpUntil([this] { return sequence->finished(); }, 5000ms);
    EXPECT_TRUE(sequence->finished());
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(outcomes(), "disconnect:timeout ") << "nothing is told after the exit";
}

TEST_F(QuitSequenceTest, ASecondQuitDoesNothing) {
    QuitParts parts;
    int begun = 0;
    parts.beginQuit = [&begun] { ++begun; };
    // The hang keeps the first quit under way during the later run() calls. The step then times
    // out after 300 ms and the exit follows.
    parts.proxy = [this] { return standIn(QuitStep::proxy, Answer::hang); };
    parts.timings = scaled();
    parts.hardExit = [this](QuitExit how, qint64) {
        ++exits;
        exit = how;
    };
    sequence = QuitSequence::create(std::move(parts));
    EXPECT_TRUE(sequence->run());
    // Refused without side effects: beginQuit and the proxy step are each counted once below.
    EXPECT_FALSE(sequence->run());
    EXPECT_FALSE(sequence->run());
    pumpUntil([this] { return exits > 0; }, 5000ms);
    EXPECT_EQ(begun, 1);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(calls, std::vector<std::string>{"proxy"});
}

// An empty status stands for no connection state at all.
struct DisconnectCase {
    const char* name;
    std::optional<VpnState> status;
    bool expected;
};

TEST(QuitDisconnects, OnlyATunnelThatIsUpOrOnItsWay) {
    const DisconnectCase cases[] = {
        {"no connection state", std::nullopt, false},
        {"disconnected (also while waiting to reconnect)", VpnState::disconnected, false},
        {"error (also while waiting to reconnect)", VpnState::error, false},
        {"connecting", VpnState::connecting, true},
        {"connected", VpnState::connected, true},
        {"disconnecting still disconnects", VpnState::disconnecting, true},
    };
    // The name is printed on failure to tell which row was wrong.
    for (const DisconnectCase& c : cases) EXPECT_EQ(quitDisconnects(c.status), c.expected) << c.name;
}

}  // namespace
}  // namespace harlix
