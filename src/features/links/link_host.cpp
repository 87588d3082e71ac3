/*
 * Connects launch requests to the app's end of the links channel in two ways. The app pulls this
 * process's own launch through the handler, and deliver pushes the requests of later launches.
 */
#include "features/links/link_host.h"

namespace harlix {

LinkHost::LinkHost(std::shared_ptr<LinksChannel> channel, LaunchRequest launch)
    : channel_(std::move(channel)), launch_(std::make_shared<LaunchRequest>(std::move(launch))) {
    channel_->setHostHandler([launch = launch_](ChannelCall call) -> QCoro::Task<ChannelReply> {
        if (call.method == QLatin1String("getInitial")) {
            // The exchange empties the stored link while reading it, so a second "getInitial" gets
            // none.
            std::optional<QString> link = std::exchange(launch->link, std::nullopt);
            co_return link ? ChannelReply::of(*link) : ChannelReply::none();
        }
        if (call.method == QLatin1String("takeQuickConnect")) {
            co_return ChannelReply::of(std::exchange(launch->quickConnect, false));
        }
        co_return ChannelReply::failed(QStringLiteral("unknown method ") + call.method);
    });
}

QCoro::Task<void> LinkHost::deliver(LaunchRequest request) {
    // A local copy keeps the channel alive while the coroutine is suspended; nothing after this
    // line uses the host itself.
    auto channel = channel_;
    // Each call started first, then awaited: GCC 12 destroys temporaries of a co_await
    // expression twice.
    if (request.link) {
        auto taking = channel->callApp({QStringLiteral("link"), *request.link});
        co_await taking;
    }
    // Sent only after the app has answered the link call, so a request with both is handled in
    // that order.
    if (request.quickConnect) {
        auto connecting = channel->callApp({QStringLiteral("quickConnect"), QVariant()});
        co_await connecting;
    }
}

}  // namespace harlix
