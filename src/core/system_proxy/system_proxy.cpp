#include "core/system_proxy/system_proxy.h"

#include "core/system_proxy/windows_system_proxy.h"

namespace harlix {

std::unique_ptr<SystemProxy> SystemProxy::forPlatform() { return std::make_unique<WindowsSystemProxy>(); }

}  // namespace harlix
