/*
 * Puts AdGateController behind the ConnectGate interface, so that the controls need not know the
 * controller. Calls are forwarded unchanged to one shared gate, and the adapter has no state
 * besides that pointer.
 */
#include "features/connect/connect_gate.h"

#include "features/connect/ad_gate_controller.h"
#include "features/connect/ad_gate_provider.h"

namespace harlix {

namespace {

class AppGate final : public ConnectGate {
public:
    // Shares ownership, so the controller lives at least as long as the adapter. The pointer must
    // not be null, as the methods use it unchecked.
    explicit AppGate(std::shared_ptr<AdGateController> gate) : gate_(std::move(gate)) {}

    // Not a coroutine itself: it hands back the controller's task, and the arguments are moved
    // into that task's own frame.
    QCoro::Task<void> connectWithAds(ConfigEntry entry, bool isFree) override {
        return gate_->connectWithAds(std::move(entry), isFree);
    }
    QCoro::Task<void> connectFree(ConfigEntry entry) override { return gate_->connectFree(std::move(entry)); }
    QCoro::Task<void> connectBestWithAds(std::vector<ConfigEntry> entries, QString remark) override {
        return gate_->connectBestWithAds(std::move(entries), std::move(remark));
    }
    QCoro::Task<void> disconnectWithAds() override { return gate_->disconnectWithAds(); }
    bool isFreeUri(const std::optional<QString>& uri) const override { return gate_->isFreeUri(uri); }
    bool busy() const override { return gate_->busy(); }
    std::optional<QString> pendingUri() const override { return gate_->pendingUri(); }
    std::optional<PendingBest> pendingBest() const override {
        // The two PendingBest types have the same fields but are unrelated, so the fields are
        // carried over one by one. Moving out of p is fine because pendingBest() returned copies;
        // the running job keeps its entries.
        std::optional<AdGateController::PendingBest> p = gate_->pendingBest();
        if (!p) return std::nullopt;
        return PendingBest{std::move(p->entries), std::move(p->remark)};
    }

private:
    std::shared_ptr<AdGateController> gate_;
};

}  // namespace

std::shared_ptr<ConnectGate> ConnectGate::of(std::shared_ptr<AdGateController> gate) {
    return std::make_shared<AppGate>(std::move(gate));
}

ObjectProvider<ConnectGate> connectGateProvider("connectGateProvider", [](ProviderRef& ref) {
    return ConnectGate::of(ref.read(adGateProvider));
});

}  // namespace harlix
