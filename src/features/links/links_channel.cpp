#include "features/links/links_channel.h"

namespace harlix {

namespace {
QCoro::Task<ChannelReply> callThrough(LinksChannel::Handler handler, ChannelCall call, const char* side) {
    if (!handler)
        co_return ChannelReply::failed(QStringLiteral("no %1 handler for %2").arg(side, call.method));
    co_return co_await handler(std::move(call));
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
