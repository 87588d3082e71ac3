#pragma once

// Measurements that the test answers by hand: every sweep and single ping waits until the test
// gives its results and ends it (or its token is cancelled), so interleavings are chosen, not
// timed.

#include "features/configs/configs_controller.h"
#include "support/qt_app.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace harlix::test {

// Runs the event loop until the condition holds; false when it never did (a guard against a
// hang, not a measure of time).
inline bool spinUntil(const std::function<bool()>& condition, int guardMs = 20000) {
    qtApp();
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > guardMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
// Lets queued events and posted resumptions run.
inline void settle(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

struct ScriptedBatch {
    QStringList links;
    PingCancelToken token;
    RealPing::OnResult onResult;
    RealPing::OnStall onStall;
    std::function<void()> onPinged;
    CompletionSignal ended;
    std::optional<std::string> failure;
    bool finished = false;

    int indexOf(const QString& link) const { return int(links.indexOf(link)); }
    void result(const QString& link, std::optional<int> ms) { onResult(indexOf(link), ms); }
    void stall(const QString& link, const QString& verdict) { onStall(indexOf(link), verdict); }
    void pinged() {
        if (onPinged) onPinged();
    }
    void end() { ended.complete(); }
    void fail(std::string why) {
        failure = std::move(why);
        ended.complete();
    }
};

struct ScriptedSingle {
    QString link;
    CompletionSignal ended;
    PingResult result;
    std::optional<std::string> failure;

    void answer(PingResult r) {
        result = std::move(r);
        ended.complete();
    }
    void fail(std::string why) {
        failure = std::move(why);
        ended.complete();
    }
};

class ScriptedMeasuring {
public:
    // When set, a batch is answered at once by it (and ends) instead of waiting for the test.
    std::function<void(ScriptedBatch&)> autoAnswer;
    std::vector<std::shared_ptr<ScriptedBatch>> batches;
    std::vector<std::shared_ptr<ScriptedSingle>> singles;

    ConfigsMeasuring measuring() {
        ConfigsMeasuring m;
        m.pingBatch = [this](QStringList links, PingCancelToken token, RealPing::OnResult onResult,
                             RealPing::OnStall onStall, std::function<void()> onPinged) {
            return batch(this, std::move(links), std::move(token), std::move(onResult), std::move(onStall),
                         std::move(onPinged));
        };
        m.pingOne = [this](QString link) { return single(this, std::move(link)); };
        return m;
    }

    std::shared_ptr<ScriptedBatch> last() const { return batches.empty() ? nullptr : batches.back(); }
    std::vector<QStringList> measured() const {
        std::vector<QStringList> out;
        for (const auto& b : batches) out.push_back(b->links);
        return out;
    }
    // Ends everything still waiting, so that no coroutine is left suspended.
    void releaseAll() {
        for (auto& b : batches) b->end();
        for (auto& s : singles) s->answer(PingResult::failed(QStringLiteral("released")));
    }

private:
    static QCoro::Task<RealPing::Delays> batch(ScriptedMeasuring* self, QStringList links,
                                               PingCancelToken token, RealPing::OnResult onResult,
                                               RealPing::OnStall onStall, std::function<void()> onPinged) {
        RealPing::Delays none(size_t(links.size()));
        // Like the engine: nothing measured for an empty list or a cancelled token.
        if (links.isEmpty() || token.isCancelled()) co_return none;
        auto b = std::make_shared<ScriptedBatch>();
        b->links = links;
        b->token = token;
        b->onResult = std::move(onResult);
        b->onStall = std::move(onStall);
        b->onPinged = std::move(onPinged);
        self->batches.push_back(b);
        if (self->autoAnswer) {
            self->autoAnswer(*b);
        } else {
            CompletionSignal ended = b->ended;
            const int hook = token.whenCancelled().onComplete([ended]() mutable { ended.complete(); });
            auto waiting = b->ended.wait();
            co_await std::move(waiting);
            token.whenCancelled().removeListener(hook);
        }
        b->finished = true;
        if (b->failure) throw std::runtime_error(*b->failure);
        co_return none;
    }

    static QCoro::Task<PingResult> single(ScriptedMeasuring* self, QString link) {
        auto s = std::make_shared<ScriptedSingle>();
        s->link = link;
        self->singles.push_back(s);
        auto waiting = s->ended.wait();
        co_await std::move(waiting);
        if (s->failure) throw std::runtime_error(*s->failure);
        co_return s->result;
    }
};

// A coroutine started and left running; its outcome is looked at later.
template <typename T>
struct Started {
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    std::shared_ptr<std::optional<std::string>> error = std::make_shared<std::optional<std::string>>();
    bool done() const { return value->has_value() || error->has_value(); }
};

template <typename T>
Started<T> startTask(QCoro::Task<T> task) {
    Started<T> s;
    [](QCoro::Task<T> t, Started<T> out) -> QCoro::Task<void> {
        try {
            *out.value = co_await std::move(t);
        } catch (const std::exception& e) {
            *out.error = e.what();
        }
    }(std::move(task), s);
    return s;
}

// For a task without a result: true once it has ended.
inline Started<bool> startVoid(QCoro::Task<void> task) {
    return startTask([](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

}  // namespace harlix::test
