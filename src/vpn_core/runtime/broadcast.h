#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace harlix {

// A stream of values for any number of listeners. Each value reaches a listener later, on its
// context object's thread, in publish order; a listener sees only what is published after it
// subscribed and nothing after its subscription is dropped.
template <class T>
class Broadcast {
    struct Entry {
        QPointer<QObject> context;
        std::function<void(const T&)> onValue;
        bool active = true;
    };
    using Entries = std::vector<std::shared_ptr<Entry>>;

public:
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept = default;
        Subscription& operator=(Subscription&& other) noexcept {
            if (this != &other) {
                cancel();
                entries_ = std::move(other.entries_);
                entry_ = std::move(other.entry_);
            }
            return *this;
        }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { cancel(); }

        void cancel() {
            if (!entry_) return;
            entry_->active = false;
            if (const std::shared_ptr<Entries> entries = entries_.lock()) std::erase(*entries, entry_);
            entry_.reset();
        }

    private:
        friend class Broadcast;
        Subscription(std::weak_ptr<Entries> entries, std::shared_ptr<Entry> entry)
            : entries_(std::move(entries)), entry_(std::move(entry)) {}
        std::weak_ptr<Entries> entries_;
        std::shared_ptr<Entry> entry_;
    };

    [[nodiscard]] Subscription listen(QObject* context, std::function<void(const T&)> onValue) {
        auto entry = std::make_shared<Entry>(Entry{context, std::move(onValue)});
        entries_->push_back(entry);
        return Subscription(entries_, std::move(entry));
    }

    void publish(const T& value) {
        for (const std::shared_ptr<Entry>& entry : *entries_) {
            if (!entry->context) continue;
            QMetaObject::invokeMethod(
                entry->context.data(),
                [entry, value] {
                    if (entry->active) entry->onValue(value);
                },
                Qt::QueuedConnection);
        }
    }

private:
    std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
};

}  // namespace harlix
