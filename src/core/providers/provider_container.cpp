#include "core/providers/provider_container.h"

#include <algorithm>

namespace harlix {

ProviderContainer::~ProviderContainer() {
    alive_.reset();  // links go dark before any value does
    // Newest first, so an object goes before the ones it was built from (a manager before its store).
    std::vector<ProviderEntry*> all;
    for (auto& [provider, e] : entries_) all.push_back(e.get());
    std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->builtAt_ > b->builtAt_; });
    for (ProviderEntry* e : all) _drop(*e);
}

ProviderEntry& ProviderContainer::entry(const ProviderBase& provider) {
    auto& slot = entries_[&provider];
    if (!slot) slot = std::make_unique<ProviderEntry>(QString::fromUtf8(provider.name()));
    return *slot;
}

void ProviderContainer::invalidate(const ProviderBase& provider) {
    ProviderEntry& e = entry(provider);
    _drop(e);
    Q_EMIT e.changed();
}

void ProviderContainer::_drop(ProviderEntry& e) {
    for (auto& [watched, connection] : e.watching_) QObject::disconnect(connection);
    e.watching_.clear();
    e.value_.reset();
}

void ProviderContainer::_watch(ProviderEntry& watcher, ProviderEntry& watched) {
    for (const auto& [already, connection] : watcher.watching_)
        if (already == &watched) return;
    // Dropped now, rebuilt on next use; its own watchers hear of it in turn.
    auto connection = QObject::connect(&watched, &ProviderEntry::changed, &watcher, [&watcher] {
        if (!watcher.built()) return;
        _drop(watcher);
        Q_EMIT watcher.changed();
    });
    watcher.watching_.emplace_back(&watched, connection);
}

}  // namespace harlix
