#include "core/http/http_cancel.h"

#include <utility>
#include <vector>

namespace harlix {

struct HttpCancel::State {
    bool cancelled = false;
    int nextId = 1;
    std::vector<std::pair<int, std::function<void()>>> listeners;
};

HttpCancel::HttpCancel() : state_(std::make_shared<State>()) {}

void HttpCancel::cancel() const {
    if (state_->cancelled) return;
    state_->cancelled = true;
    // A listener may remove others or add new ones while running: take the list first.
    auto listeners = std::exchange(state_->listeners, {});
    for (auto& [id, fn] : listeners) fn();
}

bool HttpCancel::isCancelled() const { return state_->cancelled; }

int HttpCancel::onCancel(std::function<void()> fn) const {
    if (state_->cancelled) {
        fn();
        return 0;
    }
    const int id = state_->nextId++;
    state_->listeners.emplace_back(id, std::move(fn));
    return id;
}

void HttpCancel::remove(int id) const {
    std::erase_if(state_->listeners, [id](const auto& l) { return l.first == id; });
}

}  // namespace harlix
