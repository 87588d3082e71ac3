#pragma once

// Header-only so the test-support library stays free of Qt; include it from app-side tests.
#include "vpn_core/runtime/vpn_core.h"

#include <memory>

namespace harlix::test {

// A tunnel core that only reports a state, for code that asks whether a tunnel is up.
class FakeVpnCore : public VpnCore {
public:
    explicit FakeVpnCore(VpnState state) : state_(state) {}

    void setState(VpnState state) { state_ = state; }
    int queries() const { return queries_; }

    QCoro::Task<void> start(QString, VpnEngine, std::optional<OpenVpnCredentials>) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<VpnState> query() override {
        ++queries_;
        co_return state_;
    }
    std::unique_ptr<CoreLogListening> coreLogs(QObject*, std::function<void(const QString&)>) override {
        return nullptr;
    }

private:
    VpnState state_;
    int queries_ = 0;
};

// Installs a fake core answering `state` as the app's one core for the object's lifetime, and
// drops the measurements' kept bypass answer on both ends.
class ScopedFakeCore {
public:
    explicit ScopedFakeCore(VpnState state) : core_(std::make_shared<FakeVpnCore>(state)) {
        VpnCore::install(core_);
        forget();
    }
    ~ScopedFakeCore() {
        VpnCore::install(std::make_shared<FakeVpnCore>(VpnState::disconnected));
        forget();
    }
    ScopedFakeCore(const ScopedFakeCore&) = delete;
    ScopedFakeCore& operator=(const ScopedFakeCore&) = delete;

    FakeVpnCore& core() { return *core_; }

private:
    static void forget();
    std::shared_ptr<FakeVpnCore> core_;
};

}  // namespace harlix::test

#include "vpn_core/measure/ping_service.h"

inline void harlix::test::ScopedFakeCore::forget() { PingService::forgetBypass(); }
