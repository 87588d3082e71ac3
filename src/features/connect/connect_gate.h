#pragma once

#include "core/providers/provider_container.h"
#include "features/configs/config_entry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace harlix {

class AdGateController;

// What the connect controls ask of the connect gate. The app's gate is AdGateController; a test or
// a tool hands in one that records the calls.
class ConnectGate {
public:
    struct PendingBest {
        std::vector<ConfigEntry> entries;
        QString remark;
    };

    virtual ~ConnectGate() = default;

    virtual QCoro::Task<void> connectWithAds(ConfigEntry entry, bool isFree) = 0;
    virtual QCoro::Task<void> connectFree(ConfigEntry entry) = 0;
    virtual QCoro::Task<void> connectBestWithAds(std::vector<ConfigEntry> entries, QString remark) = 0;
    virtual QCoro::Task<void> disconnectWithAds() = 0;

    virtual bool isFreeUri(const std::optional<QString>& uri) const = 0;
    // A job is running: a connect or a stop still under way.
    virtual bool busy() const = 0;
    // The link being dialled by a single-configuration job; none for a best-of job.
    virtual std::optional<QString> pendingUri() const = 0;
    // The entries and label of a running best-of job.
    virtual std::optional<PendingBest> pendingBest() const = 0;

    // The app's gate behind this interface.
    static std::shared_ptr<ConnectGate> of(std::shared_ptr<AdGateController> gate);
};

// The container's gate: AdGateController's provider behind the interface, unless overridden.
extern ObjectProvider<ConnectGate> connectGateProvider;

}  // namespace harlix
