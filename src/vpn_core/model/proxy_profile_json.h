#pragma once

#include "data/models/json.h"
#include "vpn_core/model/proxy_profile.h"

namespace harlix {

// Every field of the record by its name, in record order: the type by its member name, absent
// values as null, lists and maps as JSON arrays and objects. For tools and diagnostics.
Json profileToJson(const ProxyProfile& profile);

}  // namespace harlix
