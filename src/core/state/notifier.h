#pragma once

#include <QMetaMethod>
#include <QObject>

#include <memory>
#include <utility>

namespace harlix {

// A published state that listeners follow: the value is immutable and replaced whole, and every
// replacement is announced by `changed`. A listener is a connection to `changed`; without one,
// nobody listens. After `dispose` nothing more is published.
class NotifierBase : public QObject {
    Q_OBJECT
public:
    bool hasListeners() const;
    // False once disposed; long operations check it after each wait.
    bool mounted() const { return mounted_; }
    virtual void dispose();

Q_SIGNALS:
    void changed();

protected:
    NotifierBase() = default;
    // Runs when a listener connects to `changed`, before it hears anything.
    virtual void _listenerAdded() {}
    void connectNotify(const QMetaMethod& signal) override;

private:
    bool mounted_ = true;
};

template <typename T>
class Notifier : public NotifierBase {
public:
    using State = std::shared_ptr<const T>;

    // The published value; the same object until the next publication.
    const State& state() const { return state_; }

protected:
    explicit Notifier(T initial) : state_(std::make_shared<const T>(std::move(initial))) {}

    // Replaces the value and tells the listeners; nothing once disposed.
    void publish(T value) { publish(std::make_shared<const T>(std::move(value))); }
    void publish(State value) {
        if (!mounted()) return;
        state_ = std::move(value);
        Q_EMIT changed();
    }
    // Replaces the value without telling anyone: for a listener about to connect.
    void _replaceQuietly(State value) {
        if (mounted()) state_ = std::move(value);
    }

private:
    State state_;
};

}  // namespace harlix
