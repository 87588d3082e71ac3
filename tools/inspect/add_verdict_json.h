#pragma once

#include "data/models/json.h"
#include "features/configs/add_input.h"

#include <QStringList>

namespace harlix::inspect {

// A list of texts as a JSON array.
Json textsJson(const QStringList& list);
// The classifier's verdict as the configs and add commands print it.
Json verdictJson(const AddVerdict& v);

}  // namespace harlix::inspect
