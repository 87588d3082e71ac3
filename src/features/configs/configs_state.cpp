/*
 * Makes the next state by copying the present one whole and moving in just the fields a change
 * carries, and tells whether the lists hold a row.
 */
#include "features/configs/configs_state.h"

#include <algorithm>

namespace harlix {

namespace {
template <typename T>
void take(T& field, std::optional<T>& change) {
    // Presence decides, not the value: a change holding false or an empty list still overwrites
    // the field.
    if (change) field = std::move(*change);
}
}  // namespace

ConfigsState ConfigsState::copyWith(Changes c) const {
    ConfigsState s = *this;
    take(s.groups, c.groups);
    take(s.importedConfigs, c.importedConfigs);
    take(s.freeConfigs, c.freeConfigs);
    take(s.refreshing, c.refreshing);
    take(s.freeLoading, c.freeLoading);
    take(s.freeFetchedOnce, c.freeFetchedOnce);
    take(s.freeFetchFailed, c.freeFetchFailed);
    take(s.cacheLoaded, c.cacheLoaded);
    take(s.subsSettled, c.subsSettled);
    take(s.sweeping, c.sweeping);
    take(s.stalled, c.stalled);
    return s;
}

bool ConfigsState::isEmpty() const {
    // With no groups at all this is true, so the other two lists decide.
    const bool rowless =
        std::all_of(groups.begin(), groups.end(), [](const ConfigGroup& g) { return g.configs.empty(); });
    return rowless && importedConfigs.empty() && freeConfigs.empty();
}

}  // namespace harlix
