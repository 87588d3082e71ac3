#pragma once

#include "core/providers/provider_container.h"
#include "features/backup/backup.h"

namespace harlix {

// The app's parts: the container's stores and settings, and the connect list's groups and soft
// refresh, each looked up when it is used.
BackupParts backupPartsOf(ProviderContainer& container);

}  // namespace harlix
