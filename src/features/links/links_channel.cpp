#include "features/links/links_channel.h"

namespace harlix {

namespace {
QCoro::Task<ChannelReply> callThrough(LinksChannel::Handler handler, ChannelCall call, const char* side) {
    if (!handler)
        co_return ChannelReply::failed(QStringLiteral("no %1 handler for %2").arg(side, call.method));
    // Started first, then awaited: GCC 12 destroys temporaries of a co_await expression twice.
    auto answering = handler(std::move(call));
    co_return co_await answering;
}
}  // namespace

// The handler is copied into the call, so a handler replaced meanwhile still completes its call.
QCoro::Task<ChannelReply> LinksChannel::callApp(ChannelCall call) const {
    return callThrough(app_, std::move(call), "app");
}

QCoro::Task<ChannelReply> LinksChannel::callHost(ChannelCall call) const {
    return callThrough(host_, std::move(call), "host");
}

}  // namespace harlix
