#include "core/providers/app_scope.h"

namespace harlix {

namespace {
ProviderContainer* scopeContainer = nullptr;
}  // namespace

void AppScope::set(ProviderContainer* container) { scopeContainer = container; }

ProviderContainer* AppScope::container() { return scopeContainer; }

}  // namespace harlix
