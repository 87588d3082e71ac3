#pragma once

#include "features/connect/connect_gate.h"

namespace harlix {

// A gate that connects nothing, for a screen shown with no connection behind it (a tool's or a
// benchmark's).
class IdleGate final : public ConnectGate {
public:
    QCoro::Task<void> connectWithAds(ConfigEntry, bool) override { co_return; }
    QCoro::Task<void> connectFree(ConfigEntry) override { co_return; }
    QCoro::Task<void> connectBestWithAds(std::vector<ConfigEntry>, QString) override { co_return; }
    QCoro::Task<void> disconnectWithAds() override { co_return; }
    bool isFreeUri(const std::optional<QString>&) const override { return false; }
    bool busy() const override { return false; }
    std::optional<QString> pendingUri() const override { return std::nullopt; }
    std::optional<PendingBest> pendingBest() const override { return std::nullopt; }
};

}  // namespace harlix
