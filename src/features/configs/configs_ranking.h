#pragma once

#include "features/configs/config_entry.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace harlix {

using LatencyOfLink = std::function<std::optional<int>(const QString& link)>;
using IsMarked = std::function<bool(const QString& link)>;

// Measured entries first, lower latency first; unmeasured ones and equal latencies keep the
// given order.
std::vector<ConfigEntry> rankByLatency(std::vector<ConfigEntry> entries, const LatencyOfLink& latencyOf);

// The entries not marked, in their order; all of them when every one is marked.
std::vector<ConfigEntry> preferGreen(std::vector<ConfigEntry> entries, const IsMarked& marked);

}  // namespace harlix
