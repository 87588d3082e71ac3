#include "core/off_loop.h"

#include "support/qt_app.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace harlix {
namespace {

using namespace std::chrono_literals;
using test::await;

// Runs the event loop until the task ends or `limit` passes; none when it did not end.
template <typename T>
std::optional<T> awaitWithin(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    auto outcome = std::make_shared<std::optional<T>>();
    auto note = [](QCoro::Task<T> running, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<void> {
        *into = co_await running;
    };
    auto noting = note(std::move(task), outcome);
    QElapsedTimer waited;
    waited.start();
    while (!*outcome && waited.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return *outcome;
}

// A call that stays inside until the test lets it go, and says when it has left.
struct HeldCall {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> left{false};
};

enum class Work { value, throwsError, throwsOther, holds };

struct Seen {
    OffLoopResult<std::string> result;
    bool resumedOnCaller = false;
};

QCoro::Task<Seen> runAndNote(std::function<std::string()> work, OffLoopOptions options) {
    auto running = runOffLoop(std::move(work), options);
    OffLoopResult<std::string> result = co_await running;
    co_return Seen{std::move(result), QThread::currentThread() == QCoreApplication::instance()->thread()};
}

struct RunnerCase {
    const char* name;
    bool onPool;
    std::optional<std::chrono::milliseconds> deadline;
    Work work;
    std::optional<std::string> value;
    QString error;
};

TEST(OffLoop, GivesTheValueOrWhyThereIsNone) {
    test::qtApp();
    const RunnerCase cases[] = {
        {"a thread of its own", false, std::nullopt, Work::value, "off the loop", {}},
        {"the pool", true, std::nullopt, Work::value, "off the loop", {}},
        {"done before the deadline", false, 30000ms, Work::value, "off the loop", {}},
        {"done on the pool before the deadline", true, 30000ms, Work::value, "off the loop", {}},
        {"a throw gives its text", false, std::nullopt, Work::throwsError, std::nullopt,
         QStringLiteral("disk gone")},
        {"a throw on the pool", true, 30000ms, Work::throwsError, std::nullopt, QStringLiteral("disk gone")},
        {"a throw of something else", false, std::nullopt, Work::throwsOther, std::nullopt,
         QStringLiteral("unknown failure")},
        {"the deadline comes first", false, 100ms, Work::holds, std::nullopt,
         QStringLiteral("timed out after 100 ms")},
        {"the deadline comes first on the pool", true, 100ms, Work::holds, std::nullopt,
         QStringLiteral("timed out after 100 ms")},
        {"a deadline of nothing", false, 0ms, Work::holds, std::nullopt,
         QStringLiteral("timed out after 0 ms")},
    };
    for (const RunnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        QThreadPool pool;
        auto held = std::make_shared<HeldCall>();
        const auto caller = std::this_thread::get_id();
        std::function<std::string()> work = [held, caller, kind = c.work]() -> std::string {
            if (std::this_thread::get_id() == caller) return "on the caller's thread";
            switch (kind) {
                case Work::value:
                    return "off the loop";
                case Work::throwsError:
                    throw std::runtime_error("disk gone");
                case Work::throwsOther:
                    throw 42;
                case Work::holds:
                    held->released.wait();
                    held->left = true;
                    return "late";
            }
            return {};
        };
        QElapsedTimer clock;
        clock.start();
        const std::optional<Seen> seen =
            awaitWithin(runAndNote(work, OffLoopOptions{c.onPool ? &pool : nullptr, c.deadline}), 30s);
        const qint64 took = clock.elapsed();
        ASSERT_TRUE(seen) << "the caller was never resumed";
        EXPECT_EQ(seen->result.value, c.value);
        EXPECT_EQ(seen->result.error.toStdString(), c.error.toStdString());
        EXPECT_TRUE(seen->resumedOnCaller);
        if (c.work == Work::holds) {
            EXPECT_GE(took, c.deadline->count());
            // Given up, not ended: the call goes on, and its late result goes nowhere.
            EXPECT_FALSE(held->left);
            held->release.set_value();
            pool.waitForDone();
            QElapsedTimer waited;
            waited.start();
            while (!held->left && waited.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            EXPECT_TRUE(held->left);
            QCoreApplication::processEvents();
        }
    }
}

TEST(OffLoop, OnAPoolWithoutADeadlineGivesTheValueItself) {
    test::qtApp();
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    const auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    await(runOffLoop(pool, [&ranOn] { ranOn = std::this_thread::get_id(); }));
    EXPECT_NE(ranOn, std::thread::id());
    EXPECT_NE(ranOn, caller);

    EXPECT_EQ(await(runOffLoop(pool, [] { return 6 * 7; })), 42);
}

// A value that tells how often it was copied: results may be large, and the waiting side is the
// event loop.
struct Counted {
    std::shared_ptr<std::atomic<int>> copies = std::make_shared<std::atomic<int>>(0);
    std::string text;
    Counted() = default;
    explicit Counted(std::string t) : text(std::move(t)) {}
    Counted(const Counted& other) : copies(other.copies), text(other.text) { ++*copies; }
    Counted(Counted&&) = default;
    Counted& operator=(const Counted& other) {
        copies = other.copies;
        text = other.text;
        ++*copies;
        return *this;
    }
    Counted& operator=(Counted&&) = default;
};

QCoro::Task<Counted> valueOf(QCoro::Task<OffLoopResult<Counted>> running) {
    OffLoopResult<Counted> result = co_await std::move(running);
    co_return std::move(result.value).value_or(Counted("no value: " + result.error.toStdString()));
}

TEST(OffLoop, HandsTheValueOverWithoutCopyingIt) {
    test::qtApp();
    QThreadPool pool;
    // The call waits until the caller waits for it, so the value comes through the waiting side.
    using Run = std::function<QCoro::Task<Counted>(Counted, std::shared_future<void>)>;
    struct Case {
        const char* name;
        Run run;
    };
    const Case cases[] = {
        {"on a thread of its own, with a deadline",
         [](Counted c, std::shared_future<void> go) {
             return valueOf(runOffLoop(
                 [c = std::move(c), go]() mutable {
                     go.wait();
                     return std::move(c);
                 },
                 OffLoopOptions{nullptr, 5s}));
         }},
        {"on a pool, with the failure kept",
         [&pool](Counted c, std::shared_future<void> go) {
             return valueOf(runOffLoop(
                 [c = std::move(c), go]() mutable {
                     go.wait();
                     return std::move(c);
                 },
                 OffLoopOptions{&pool, std::nullopt}));
         }},
        {"on a pool, the value itself",
         [&pool](Counted c, std::shared_future<void> go) {
             return runOffLoop(pool, [c = std::move(c), go]() mutable {
                 go.wait();
                 return std::move(c);
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<void> release;
        Counted sent("a long document");
        const auto copies = sent.copies;
        QCoro::Task<Counted> running = c.run(std::move(sent), release.get_future().share());
        QTimer::singleShot(0, [&release] { release.set_value(); });
        const Counted got = await(std::move(running));
        EXPECT_EQ(got.text, "a long document");
        EXPECT_EQ(copies->load(), 0);
    }
}

}  // namespace
}  // namespace harlix
