#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/async_result.h"

namespace harlix {

class ProviderContainer;
class ProviderRef;

// A container as the objects it built reach it later: null once it is gone. Those objects can
// outlive it (a running task holds them), so a callback they keep asks here, never a raw pointer.
class ContainerLink {
public:
    ContainerLink() = default;
    ProviderContainer* get() const { return alive_.expired() ? nullptr : container_; }

private:
    friend class ProviderContainer;
    ContainerLink(ProviderContainer* container, std::weak_ptr<void> alive)
        : container_(container), alive_(std::move(alive)) {}

    ProviderContainer* container_ = nullptr;
    std::weak_ptr<void> alive_;
};

// One provider's place in one container: the value it built (none until first use, and again
// after a change of something it watches) and the signal its watchers rebuild on.
class ProviderEntry final : public QObject {
    Q_OBJECT
public:
    explicit ProviderEntry(QString name) : name_(std::move(name)) {}
    const QString& name() const { return name_; }
    bool built() const { return value_ != nullptr; }

Q_SIGNALS:
    // A new value: every provider that watches this one drops its own and is rebuilt on next use.
    void changed();

private:
    friend class ProviderContainer;
    friend class ProviderRef;

    QString name_;
    std::shared_ptr<void> value_;
    std::uint64_t builtAt_ = 0;  // the container's count of builds when this value was made
    std::vector<std::pair<const ProviderEntry*, QMetaObject::Connection>> watching_;
    bool building_ = false;
};

// A provider definition: a global object naming how its value is made. Its value lives in a
// container, so one definition serves every container (the app has one; each test makes its own).
class ProviderBase {
public:
    explicit ProviderBase(const char* name) : name_(name) {}
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;
    const char* name() const { return name_; }

private:
    const char* name_;
};

// Handed to a provider's build function: `watch` takes another provider's value and rebuilds this
// one when it changes; `read` takes the value once.
class ProviderRef {
public:
    ProviderRef(ProviderContainer& container, ProviderEntry& self) : container_(&container), self_(&self) {}

    template <typename P>
    typename P::Value watch(const P& provider);
    template <typename P>
    typename P::Value read(const P& provider);

    // For a provider whose object changes its own state (a notifier): watchers of this provider
    // rebuild whenever `sender` emits `signal`, while the object itself stays.
    template <typename Sender, typename Signal>
    void notifyWhen(Sender* sender, Signal signal) {
        QObject::connect(sender, signal, self_, &ProviderEntry::changed);
    }

    ProviderContainer& container() const { return *container_; }
    ContainerLink link() const;

private:
    ProviderContainer* container_;
    ProviderEntry* self_;
};

// Kind object: built once on first use and cached; rebuilt on first use after a change of a
// provider it watches. Whoever holds an earlier object keeps it usable.
template <typename T>
class ObjectProvider : public ProviderBase {
public:
    using Value = std::shared_ptr<T>;
    using Build = std::function<std::shared_ptr<T>(ProviderRef&)>;

    ObjectProvider(const char* name, Build build) : ProviderBase(name), build_(std::move(build)) {}

    Value _get(ProviderContainer& container, ProviderEntry& entry) const;

private:
    Build build_;
};

// Kind state: holds a value that can be replaced; every replacement tells its watchers.
template <typename T>
class StateProvider : public ProviderBase {
public:
    using Value = T;
    using Build = std::function<T(ProviderRef&)>;

    StateProvider(const char* name, Build initial) : ProviderBase(name), build_(std::move(initial)) {}

    Value _get(ProviderContainer& container, ProviderEntry& entry) const;

private:
    Build build_;
};

// The outcome of an asynchronous provider: its value, or why there is none.
template <typename T>
struct Computed {
    std::optional<T> value;
    QString error;

    bool ok() const { return value.has_value(); }
    static Computed failed(QString why) { return Computed{std::nullopt, std::move(why)}; }
};

// Kind asynchronous: the result of one computation, started on first use and shared by every
// caller until someone invalidates it; the next use then computes again. A computation running
// while it is invalidated still completes for those who awaited it.
template <typename T>
class AsyncProvider : public ProviderBase {
public:
    using Value = QCoro::Task<Computed<T>>;
    using Build = std::function<QCoro::Task<Computed<T>>(ProviderRef)>;

    AsyncProvider(const char* name, Build build) : ProviderBase(name), build_(std::move(build)) {}

    Value _get(ProviderContainer& container, ProviderEntry& entry) const;

private:
    struct Run {
        AsyncResult<Computed<T>> result;
    };
    static QCoro::Task<void> _compute(Build build, ProviderRef ref, std::shared_ptr<Run> run);
    static QCoro::Task<Computed<T>> _await(std::shared_ptr<Run> run);

    Build build_;
};

// The container of shared objects: each provider's value, made lazily, cached, and dropped when a
// provider it watches changes. Lives as long as the objects it hands out are used (the app keeps
// one for the process). One thread: the one that made it.
class ProviderContainer {
public:
    ProviderContainer() = default;
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    // For callbacks that may run after the container is gone.
    ContainerLink link() { return ContainerLink(this, alive_); }

    // The provider's value, built on first use.
    template <typename P>
    typename P::Value get(const P& provider) {
        return provider._get(*this, entry(provider));
    }

    // Replaces a state provider's value and tells its watchers.
    template <typename T>
    void set(const StateProvider<T>& provider, std::type_identity_t<T> value) {
        ProviderEntry& e = entry(provider);
        _drop(e);
        _store(e, std::make_shared<T>(std::move(value)));
        Q_EMIT e.changed();
    }

    // Drops the provider's value (an asynchronous one computes again on next use) and tells its
    // watchers.
    void invalidate(const ProviderBase& provider);

    // Builds the provider from `build` instead of its own function; before its first use
    // (tests, and tools that run the app's logic on other inputs).
    template <typename P>
    void override(const P& provider, typename P::Build build) {
        overrides_[&provider] = std::move(build);
    }

    // Its entry, whose `changed` signal outside code may connect to.
    ProviderEntry& entry(const ProviderBase& provider);

    bool built(const ProviderBase& provider) const {
        auto it = entries_.find(&provider);
        return it != entries_.end() && it->second->built();
    }

    // The build function to use: the override when there is one.
    template <typename P>
    const typename P::Build& _buildOf(const P& provider, const typename P::Build& own) const {
        auto it = overrides_.find(&provider);
        if (it == overrides_.end()) return own;
        return *std::any_cast<typename P::Build>(&it->second);
    }

    // Runs `build` for `e` with a fresh ref, refusing a provider that needs itself.
    template <typename Fn>
    auto _building(ProviderEntry& e, Fn build) {
        if (e.building_) qFatal("provider %s depends on itself", qPrintable(e.name()));
        e.building_ = true;
        struct Reset {
            ProviderEntry& e;
            ~Reset() { e.building_ = false; }
        } reset{e};
        ProviderRef ref(*this, e);
        return build(ref);
    }

    void _store(ProviderEntry& e, std::shared_ptr<void> value) {
        e.value_ = std::move(value);
        e.builtAt_ = ++builds_;
    }
    static const std::shared_ptr<void>& _stored(const ProviderEntry& e) { return e.value_; }

private:
    friend class ProviderRef;

    // Forgets the value and the watches it was built with.
    static void _drop(ProviderEntry& e);
    void _watch(ProviderEntry& watcher, ProviderEntry& watched);

    std::unordered_map<const ProviderBase*, std::unique_ptr<ProviderEntry>> entries_;
    std::unordered_map<const ProviderBase*, std::any> overrides_;
    std::uint64_t builds_ = 0;
    std::shared_ptr<void> alive_ = std::make_shared<char>(0);
};

inline ContainerLink ProviderRef::link() const { return container_->link(); }

template <typename P>
typename P::Value ProviderRef::watch(const P& provider) {
    ProviderEntry& watched = container_->entry(provider);
    auto value = provider._get(*container_, watched);
    container_->_watch(*self_, watched);
    return value;
}

template <typename P>
typename P::Value ProviderRef::read(const P& provider) {
    return container_->get(provider);
}

template <typename T>
typename ObjectProvider<T>::Value ObjectProvider<T>::_get(ProviderContainer& container,
                                                          ProviderEntry& entry) const {
    if (const auto& stored = ProviderContainer::_stored(entry)) return std::static_pointer_cast<T>(stored);
    const Build& build = container._buildOf(*this, build_);
    std::shared_ptr<T> made = container._building(entry, [&](ProviderRef& ref) { return build(ref); });
    container._store(entry, std::const_pointer_cast<std::remove_const_t<T>>(made));
    return made;
}

template <typename T>
typename StateProvider<T>::Value StateProvider<T>::_get(ProviderContainer& container,
                                                        ProviderEntry& entry) const {
    if (const auto& stored = ProviderContainer::_stored(entry)) return *std::static_pointer_cast<T>(stored);
    const Build& build = container._buildOf(*this, build_);
    auto made = std::make_shared<T>(container._building(entry, [&](ProviderRef& ref) { return build(ref); }));
    container._store(entry, made);
    return *made;
}

template <typename T>
typename AsyncProvider<T>::Value AsyncProvider<T>::_get(ProviderContainer& container,
                                                        ProviderEntry& entry) const {
    if (const auto& stored = ProviderContainer::_stored(entry))
        return _await(std::static_pointer_cast<Run>(stored));
    auto run = std::make_shared<Run>();
    container._store(entry, run);
    const Build& build = container._buildOf(*this, build_);
    // The computation runs on by itself; every caller awaits its shared result.
    container._building(entry, [&](ProviderRef& ref) {
        _compute(build, ref, run);
        return 0;
    });
    return _await(run);
}

template <typename T>
QCoro::Task<void> AsyncProvider<T>::_compute(Build build, ProviderRef ref, std::shared_ptr<Run> run) {
    auto computing = build(ref);
    Computed<T> outcome = co_await computing;
    run->result.set(std::move(outcome));
}

template <typename T>
QCoro::Task<Computed<T>> AsyncProvider<T>::_await(std::shared_ptr<Run> run) {
    const Computed<T>& outcome = co_await run->result;
    Computed<T> copy = outcome;
    co_return copy;
}

}  // namespace harlix
