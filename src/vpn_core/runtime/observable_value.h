#pragma once

#include "vpn_core/runtime/broadcast.h"

#include <utility>

namespace harlix {

// A value that tells its listeners of every change (delivered after the setting call returns).
template <class T>
class ObservableValue {
public:
    const T& value() const { return value_; }

    void set(T next) {
        value_ = std::move(next);
        changes_.publish(value_);
    }

    [[nodiscard]] typename Broadcast<T>::Subscription listen(QObject* context,
                                                             std::function<void(const T&)> onValue) {
        return changes_.listen(context, std::move(onValue));
    }

private:
    T value_{};
    Broadcast<T> changes_;
};

}  // namespace harlix
