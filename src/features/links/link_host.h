#pragma once

#include "features/links/launch_request.h"
#include "features/links/links_channel.h"

#include <memory>

namespace harlix {

// The desktop's native host of the links channel: it answers "getInitial" with the link this
// process was started with and "takeQuickConnect" with whether it was started to connect, each
// once (a later dashboard must not take in the same launch again), and passes on what a second
// launch hands over.
class LinkHost {
public:
    LinkHost(std::shared_ptr<LinksChannel> channel, LaunchRequest launch);

    // What a second launch handed over: its link as "link", its connect request as
    // "quickConnect". Completes when the app has handled both; the app's failure is ignored.
    QCoro::Task<void> deliver(LaunchRequest request);

private:
    std::shared_ptr<LinksChannel> channel_;
    std::shared_ptr<LaunchRequest> launch_;  // shared with the handler, which outlives nothing
};

}  // namespace harlix
