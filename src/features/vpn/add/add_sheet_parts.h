#pragma once

#include "features/vpn/add/add_sheet_state.h"

namespace harlix {

class ProviderContainer;

// The app's parts of the add sheet from a container: its stores, the connect list's live add and
// group refresh, the OpenVPN credentials, the texts and the system clipboard. The presenter is the
// host's to set.
AddSheetParts addSheetPartsOf(ProviderContainer& container);

}  // namespace harlix
