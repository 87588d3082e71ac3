#pragma once

#include "core/providers/provider_container.h"
#include "features/links/link_intake.h"
#include "features/links/links_channel.h"

namespace harlix {

// True while a "connect now" is pending; the connect screen sets it back to false when it acts.
extern StateProvider<bool> quickConnectRequestProvider;

// The process's one links channel; the native host's side is installed by the app's start.
extern ObjectProvider<LinksChannel> linksChannelProvider;

// A dashboard's intake over the container's channel, stores and connect list.
std::shared_ptr<LinkIntake> makeLinkIntake(ProviderContainer& container,
                                           std::function<std::shared_ptr<LinkSurface>()> contextOf);

}  // namespace harlix
