/*
 * Builds the pairing panel's parts from the app's container. The API and the subscriptions
 * controller are held by the closures that call them, so these stay alive as long as the parts do;
 * the clock and the pause need nothing from the container.
 */
#include "features/tv/tv_pair_parts.h"

#include "core/providers/providers.h"
#include "features/configs/configs_controller.h"
#include "features/configs/configs_controller_provider.h"
#include "features/configs/subscription_providers.h"
#include "features/settings/strings_provider.h"
#include "features/tv/stop_wait.h"

namespace harlix {

namespace {
// `sleep` returns nothing, so whether the pause ran out or was stopped is dropped here; a step
// that waited has to check for itself whether to go on.
QCoro::Task<void> pause(std::chrono::milliseconds ms, HttpCancel stop) {
    auto pausing = pauseUnlessStopped(ms, std::move(stop));
    co_await pausing;
}
}  // namespace

TvPairParts tvPairPartsOf(ProviderContainer& container) {
    std::shared_ptr<TvPairApi> api = container.get(tvPairApiProvider);
    std::shared_ptr<SubscriptionsController> subs = container.get(subscriptionsProvider);
    ProviderContainer* c = &container;
    TvPairParts p;
    p.create = [api] { return api->create(); };
    p.wait = [api](TvPairSession s, HttpCancel cancel) { return api->wait(std::move(s), std::move(cancel)); };
    p.now = [] { return QDateTime::currentDateTime(); };
    p.sleep = [](std::chrono::milliseconds ms, HttpCancel stop) { return pause(ms, std::move(stop)); };
    p.subsReady = [subs] { return subs->ready(); };
    p.subs = [subs] { return *subs->state(); };
    p.add = [subs](QString name, QString url) { return subs->add(std::move(name), std::move(url)); };
    p.remove = [subs](QString id) { return subs->remove(std::move(id)); };
    // The connect list's controller is read when a subscription lands, not before.
    p.pingNew = [c](QSet<QString> ids) {
        // Reached through a raw pointer, so the container must outlive the parts.
        std::shared_ptr<ConfigsController> configs = c->get(configsControllerProvider);
        auto measuring = configs->pingNewSubs(std::move(ids));
        (void)measuring;
    };
    // A copy; a later change of language doesn't reach it.
    p.locale = *container.get(localeProvider);
    return p;
}

ObjectProvider<const TvPairParts> tvPairPartsProvider("tvPairPartsProvider", [](ProviderRef& ref) {
    return std::make_shared<const TvPairParts>(tvPairPartsOf(ref.container()));
});

}  // namespace harlix
