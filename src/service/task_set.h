#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace harlix::service {

// Threads of the service's own tasks, joined when they are done or when the owner goes.
class TaskSet {
public:
    TaskSet() = default;
    ~TaskSet() { joinAll(); }
    TaskSet(const TaskSet&) = delete;
    TaskSet& operator=(const TaskSet&) = delete;

    void spawn(std::function<void()> fn) {
        auto entry = std::make_shared<Entry>();
        std::lock_guard lock(mu_);
        joinFinishedLocked();
        entry->thread = std::thread([entry, fn = std::move(fn)] {
            fn();
            entry->finished = true;
        });
        entries_.push_back(entry);
    }

    // Must not be called from one of the set's own threads.
    void joinAll() {
        for (;;) {
            std::shared_ptr<Entry> e;
            {
                std::lock_guard lock(mu_);
                if (entries_.empty()) return;
                e = entries_.front();
                entries_.pop_front();
            }
            if (e->thread.joinable()) e->thread.join();
        }
    }

private:
    struct Entry {
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void joinFinishedLocked() {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if ((*it)->finished && (*it)->thread.joinable() &&
                (*it)->thread.get_id() != std::this_thread::get_id()) {
                (*it)->thread.join();
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mu_;
    std::list<std::shared_ptr<Entry>> entries_;
};

}  // namespace harlix::service
