#pragma once

#include "core/providers/provider_container.h"

namespace harlix {

// The process's one container as the view tree sees it: QML singletons are made by the engine,
// which hands them no arguments, so their create() reads the container from here. The start-up
// routine sets it before the root view loads; a test sets its own before loading QML.
class AppScope {
public:
    // Not owned; null forgets it. The container must outlive every engine that reads it.
    static void set(ProviderContainer* container);
    // Null before set.
    static ProviderContainer* container();
};

}  // namespace harlix
