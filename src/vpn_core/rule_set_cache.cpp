// Placeholder until the download side is written.
#include "vpn_core/rule_set_cache.h"

namespace harlix {

RuleSetCache& RuleSetCache::instance() {
    static RuleSetCache cache;
    return cache;
}

OrderedMap<QString, QString> RuleSetCache::cachedPaths() { return {}; }

void RuleSetCache::kick() {}

QCoro::Task<void> RuleSetCache::refresh() { co_return; }

}  // namespace harlix
