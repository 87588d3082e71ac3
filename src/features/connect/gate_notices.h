#pragma once

#include "core/providers/provider_container.h"

#include <QString>

#include <memory>

namespace harlix {

// Where the connect gate's notices appear: the root view's overlay in the app.
class GateNotices {
public:
    virtual ~GateNotices() = default;
    // A toast of the default duration; error shows the error-outline icon.
    virtual void toast(QString text, bool error) = 0;
};

// Set by the root view once its overlay exists; none before, and then notices are dropped.
extern StateProvider<std::shared_ptr<GateNotices>> gateNoticesProvider;

}  // namespace harlix
