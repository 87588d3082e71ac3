#pragma once

#include "features/configs/config_entry.h"
#include "features/configs/config_group.h"

#include <QMap>
#include <QString>

#include <optional>
#include <vector>

namespace harlix {

// What copyWith changes; designated initializers pick the fields: copyWith({.refreshing = true}).
// Nothing can be cleared through it, and nothing needs to be.
struct ConfigsStateChanges {
    std::optional<std::vector<ConfigGroup>> groups = std::nullopt;
    std::optional<std::vector<PingedConfig>> importedConfigs = std::nullopt;
    std::optional<std::vector<PingedConfig>> freeConfigs = std::nullopt;
    std::optional<bool> refreshing = std::nullopt;
    std::optional<bool> freeLoading = std::nullopt;
    std::optional<bool> freeFetchedOnce = std::nullopt;
    std::optional<bool> freeFetchFailed = std::nullopt;
    std::optional<bool> cacheLoaded = std::nullopt;
    std::optional<bool> subsSettled = std::nullopt;
    std::optional<bool> sweeping = std::nullopt;
    std::optional<QMap<QString, QString>> stalled = std::nullopt;
};

// The published state of the connect list; the default is the controller's first state.
struct ConfigsState {
    std::vector<ConfigGroup> groups;
    std::vector<PingedConfig> importedConfigs;
    std::vector<PingedConfig> freeConfigs;  // always empty: the free list has no source
    bool refreshing = false;
    bool freeLoading = false;
    bool freeFetchedOnce = false;
    bool freeFetchFailed = false;
    bool cacheLoaded = false;
    bool subsSettled = false;
    bool sweeping = false;
    QMap<QString, QString> stalled;  // link -> verdict text; never stored

    using Changes = ConfigsStateChanges;
    ConfigsState copyWith(Changes changes) const;
    // Groups without rows do not count.
    bool isEmpty() const;
};

}  // namespace harlix
