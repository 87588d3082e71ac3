#pragma once

#include "core/providers/provider_container.h"
#include "features/configs/sub_client.h"
#include "features/configs/subscriptions_controller.h"

#include <QHash>
#include <QString>

namespace harlix {

// The subscription download's client over the app's HTTP client; the user agent reads the
// package's version on the first request.
extern ObjectProvider<SubClient> _subClientProvider;

// The subscriptions' controller over the store and that client; watches both. Its own-proxy
// callback gives none until the connection controller lends its local proxy.
extern ObjectProvider<SubscriptionsController> subscriptionsProvider;

// The connection controller sits above this room and lends its local proxy through this hook.
using OwnProxyHook = QCoro::Task<std::optional<QString>> (*)(ProviderContainer*);
void plugOwnProxy(OwnProxyHook hook);

// Subscription id to the fetch state the lists show: "fetching", "empty", "failed",
// "unreachable" or "invalid". Written by the connect-list controller.
extern StateProvider<QHash<QString, QString>> subFetchStatusProvider;

// True once both configuration stores have loaded: the subscriptions first, then the imported.
extern AsyncProvider<bool> configsRestoredProvider;

}  // namespace harlix
