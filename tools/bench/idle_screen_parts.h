#pragma once

// The connect screen's parts a benchmark runs it on: the lists handed in, no tunnel, a gate that
// does nothing, no live group, English texts and a window always shown.
#include "features/connect/idle_connect_gate.h"
#include "features/vpn/connect/connect_screen_state.h"

#include <memory>
#include <utility>

namespace harlix::bench {

template <typename Lists>
ConnectScreenParts idleScreenParts(ProviderContainer* container, std::shared_ptr<SettingsController> settings,
                                   std::shared_ptr<Lists> lists) {
    ConnectScreenParts p;
    p.container = container;
    p.settings = std::move(settings);
    p.configs = [lists] { return *lists->state(); };
    p.configsChanges = lists;
    p.runtime = [] { return VpnRuntime{}; };
    p.gate = std::make_shared<IdleGate>();
    p.liveMembers = [] { return std::vector<ConfigEntry>{}; };
    p.urltestNow = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    p.appShown = [] { return true; };
    p.strings = [] { return Strings(QLocale(QLocale::English)); };
    return p;
}

}  // namespace harlix::bench
