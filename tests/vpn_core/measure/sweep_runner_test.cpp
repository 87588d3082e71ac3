/*
 * Checks how sweeps share one runner: who runs, who waits, who gives way and what the owner is
 * told. Each test starts coroutines whose bodies block on a CompletionSignal, so the test decides
 * when a sweep ends. The runner's callbacks, the bodies and the callers' answers all write to one
 * Journal, and comparing its whole list of events proves the order as well as the content. Between
 * steps settle() turns the event loop, since resumptions are posted and not run in place. The last
 * test covers the cancel token by itself.
 */
#include "vpn_core/measure/sweep_runner.h"

#include "support/qt_app.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace harlix {
namespace {

using namespace std::chrono_literals;

// What the runner told its owner, and what the bodies saw, in order.
struct Journal {
    // Compared as a whole list, so an extra, missing or misplaced event fails a test.
    std::vector<std::string> events;
    void note(std::string e) { events.push_back(std::move(e)); }
};

// A body that notes its start, then waits until `release` completes or its token is cancelled.
QCoro::Task<void> heldBody(std::string name, PingCancelToken token, CompletionSignal release,
                           std::shared_ptr<Journal> journal) {
    journal->note(name + " runs");
    // Cancelling completes the same signal the test would complete, so the body has a single thing
    // to wait for. Copies of a CompletionSignal share their state, and the lambda is mutable
    // because complete() is called on its own copy.
    const int id = token.whenCancelled().onComplete([release]() mutable { release.complete(); });
    auto waiting = release.wait();
    co_await waiting;
    // Takes the listener off again, so that a later cancel of the token no longer reaches this
    // finished body.
    token.whenCancelled().removeListener(id);
    // Both ways out of the wait look alike, so the token tells which one it was.
    journal->note(name + (token.isCancelled() ? " cancelled" : " ends"));
}

SweepRunner::Body held(std::string name, CompletionSignal release, std::shared_ptr<Journal> journal) {
    // The lambda is no coroutine itself. It passes copies to heldBody, whose parameters live in
    // the coroutine's frame, so the body doesn't depend on the lambda staying alive while it is
    // suspended.
    return
        [name, release, journal](PingCancelToken token) { return heldBody(name, token, release, journal); };
}

// Runs `task` to its end, noting its answer under `name`.
QCoro::Task<void> noteRun(std::string name, QCoro::Task<bool> task, std::shared_ptr<Journal> journal) {
    // The answer is noted after the run has ended, which puts "gave true" behind the runner's
    // "idle" in the journal.
    const bool ran = co_await task;
    journal->note(name + (ran ? " gave true" : " gave false"));
}

// Lets the event loop run the posted resumptions.
void settle() { test::await(QCoro::sleepFor(20ms)); }

class SweepRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }

    // Declared before runner_, whose initialiser copies the pointer into both callbacks; the other
    // way round they would copy a pointer not yet built.
    std::shared_ptr<Journal> journal_ = std::make_shared<Journal>();
    SweepRunner runner_{[j = journal_](bool busy) { j->note(busy ? "busy" : "idle"); },
                        [j = journal_] { j->note("stop"); }};
};

using Events = std::vector<std::string>;

TEST_F(SweepRunnerTest, ARunTellsBusyAroundItsBodyAndGivesTrue) {
    CompletionSignal release;
    auto first = noteRun("a", runner_.run(held("a", release, journal_)), journal_);
    settle();
    EXPECT_TRUE(runner_.isRunning());
    release.complete();
    test::await(std::move(first));
    EXPECT_FALSE(runner_.isRunning());
    EXPECT_EQ(journal_->events, (Events{"busy", "a runs", "a ends", "idle", "a gave true"}));
}

// With default options a new run cancels the one before it. The old sweep still answers true,
// because the answer tells whether its body ran, not whether it finished. The second "busy" comes
// after the first "idle", so the two bodies don't overlap.
TEST_F(SweepRunnerTest, TheNewestCallerTakesOverFromTheRunningSweep) {
    // The test leaves this signal alone; the body's cancel listener is what completes it.
    CompletionSignal never;
    auto first = noteRun("a", runner_.run(held("a", never, journal_)), journal_);
    settle();
    CompletionSignal release;
    auto second = noteRun("b", runner_.run(held("b", release, journal_)), journal_);
    settle();
    release.complete();
    test::await(std::move(second));
    test::await(std::move(first));
    EXPECT_EQ(journal_->events, (Events{"busy", "a runs", "stop", "a cancelled", "idle", "a gave true",
                                        "busy", "b runs", "b ends", "idle", "b gave true"}));
}

TEST_F(SweepRunnerTest, WaitingRunsQueueAndRunInTurn) {
    CompletionSignal releaseA, releaseB, releaseC;
    auto a = noteRun("a", runner_.run(held("a", releaseA, journal_)), journal_);
    settle();
    auto b = noteRun("b", runner_.run(held("b", releaseB, journal_), {.waitIfBusy = true}), journal_);
    // Lets b take its place in the queue before c asks for one.
    settle();
    auto c = noteRun("c", runner_.run(held("c", releaseC, journal_), {.waitIfBusy = true}), journal_);
    settle();
    releaseA.complete();
    settle();
    releaseB.complete();
    settle();
    releaseC.complete();
    test::await(std::move(a));
    test::await(std::move(b));
    test::await(std::move(c));
    // No stop: nobody was cancelled, and each body ran after the one before had ended.
    EXPECT_EQ(journal_->events,
              (Events{"busy", "a runs", "a ends", "idle", "a gave true", "busy", "b runs", "b ends", "idle",
                      "b gave true", "busy", "c runs", "c ends", "idle", "c gave true"}));
}

// The yielding caller gets false at once, while the first sweep is still running, and the owner
// hears neither "busy" nor "stop" on its account.
TEST_F(SweepRunnerTest, AYieldingRunGivesWayWithoutItsBody) {
    CompletionSignal release;
    auto a = noteRun("a", runner_.run(held("a", release, journal_)), journal_);
    settle();
    auto y = noteRun("y", runner_.run(held("y", release, journal_), {.yieldIfBusy = true}), journal_);
    test::await(std::move(y));
    release.complete();
    test::await(std::move(a));
    EXPECT_EQ(journal_->events, (Events{"busy", "a runs", "y gave false", "a ends", "idle", "a gave true"}));
}

// The running sweep answers true since its body had started; the two behind it answer false and
// leave no "runs" in the journal.
TEST_F(SweepRunnerTest, ACancelGivesUpTheSweepAndEveryRunWaitingBehindIt) {
    CompletionSignal never;
    auto a = noteRun("a", runner_.run(held("a", never, journal_)), journal_);
    settle();
    auto b = noteRun("b", runner_.run(held("b", never, journal_), {.waitIfBusy = true}), journal_);
    auto c = noteRun("c", runner_.run(held("c", never, journal_), {.waitIfBusy = true}), journal_);
    settle();
    runner_.cancel();
    test::await(std::move(a));
    test::await(std::move(b));
    test::await(std::move(c));
    EXPECT_EQ(journal_->events, (Events{"busy", "a runs", "stop", "a cancelled", "idle", "a gave true",
                                        "b gave false", "c gave false"}));
    // A cancel when idle still tells the owner, and a later run starts as usual.
    runner_.cancel();
    EXPECT_EQ(journal_->events.back(), "stop");
    CompletionSignal release;
    // Completed before the body waits: the signal remembers it, so this run ends without further
    // help from the test.
    release.complete();
    EXPECT_TRUE(test::await(runner_.run(held("d", release, journal_))));
}

// The owner hears "idle" twice, once from release() and again when the sweep really ends, so an
// owner must bear the repeat. isRunning() follows the sweep, not what the owner was told.
TEST_F(SweepRunnerTest, ReleaseTellsIdleWhileTheSweepGoesOn) {
    CompletionSignal release;
    auto a = noteRun("a", runner_.run(held("a", release, journal_)), journal_);
    settle();
    runner_.release();
    EXPECT_TRUE(runner_.isRunning());
    release.complete();
    test::await(std::move(a));
    EXPECT_EQ(journal_->events, (Events{"busy", "a runs", "idle", "a ends", "idle", "a gave true"}));
}

QCoro::Task<void> failingBody(PingCancelToken) {
    // Suspends first, so the exception is thrown from a resumption in the event loop and not
    // inside the call that starts the body.
    co_await QCoro::sleepFor(1ms);
    throw std::runtime_error("probe broke");
}

// The error text that reached the caller, or "" when none did.
QCoro::Task<std::string> errorOf(QCoro::Task<bool> run) {
    try {
        // Awaiting a task rethrows what its coroutine threw, which carries the body's error
        // through the runner to this try block.
        co_await run;
    } catch (const std::exception& e) {
        co_return e.what();
    }
    co_return "";
}

// "idle" is told even though the body threw; otherwise the owner would stay busy for good.
TEST_F(SweepRunnerTest, AnErrorOfTheBodyReachesTheCallerAfterIdle) {
    EXPECT_EQ(test::await(errorOf(runner_.run([](PingCancelToken t) { return failingBody(t); }))),
              "probe broke");
    EXPECT_EQ(journal_->events, (Events{"busy", "idle"}));
    EXPECT_FALSE(runner_.isRunning());
}

TEST(PingCancelTokenTest, CancelCompletesTheSignalOnceAndWakesItsWaiters) {
    test::qtApp();
    PingCancelToken token;
    // Copies share one state: the cancel goes through the original, while the checks below read
    // the copy.
    const PingCancelToken copy = token;
    int heard = 0;
    token.whenCancelled().onComplete([&heard] { ++heard; });
    EXPECT_FALSE(test::await(copy.whenCancelled().wait(10ms))) << "not cancelled yet: the wait times out";
    token.cancel();
    token.cancel();
    EXPECT_TRUE(copy.isCancelled());
    EXPECT_EQ(heard, 1);
    // A waiter that arrives after the cancel gets true at once instead of waiting for an event
    // that has already passed.
    EXPECT_TRUE(test::await(copy.whenCancelled().wait(10ms)));
}

}  // namespace
}  // namespace harlix
