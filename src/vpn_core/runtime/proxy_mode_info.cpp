#include "vpn_core/runtime/proxy_mode_info.h"

namespace harlix {

ObservableValue<std::optional<ProxyModeInfo>>& proxyModeInfo() {
    static ObservableValue<std::optional<ProxyModeInfo>> holder;
    return holder;
}

}  // namespace harlix
