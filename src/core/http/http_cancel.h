#pragma once

#include <functional>
#include <memory>

namespace harlix {

// A cancel signal for network calls. Copies share one state: fire any copy and every holder sees
// it. Use on one thread (the one that runs the calls).
class HttpCancel {
public:
    HttpCancel();

    void cancel() const;  // fires once; later calls do nothing
    bool isCancelled() const;

    // Runs `fn` when the token fires, or at once when it already has. The id removes it again.
    int onCancel(std::function<void()> fn) const;
    void remove(int id) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace harlix
