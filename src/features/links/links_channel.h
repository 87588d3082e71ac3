#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>

namespace harlix {

// One method call over the channel: the method's name and its one argument (null for none).
struct ChannelCall {
    QString method;
    QVariant argument;
};

// The answer to a call: a result (null for none), or the failure of the call.
struct ChannelReply {
    QVariant result;
    QString error;  // empty when the call succeeded

    bool ok() const { return error.isEmpty(); }
    static ChannelReply none() { return {}; }
    static ChannelReply of(QVariant value) { return {std::move(value), {}}; }
    static ChannelReply failed(QString why) { return {{}, std::move(why)}; }
};

// The named channel "quindle/links" between the native host (the launch arguments and the
// instance server) and the app's link intake. Each side installs the one handler that answers
// the other's calls; a call that finds no handler fails.
class LinksChannel {
public:
    using Handler = std::function<QCoro::Task<ChannelReply>(ChannelCall)>;

    static constexpr const char* kName = "quindle/links";

    // Replaces the app's handler ("link", "quickConnect").
    void setAppHandler(Handler handler) { app_ = std::move(handler); }
    bool hasAppHandler() const { return static_cast<bool>(app_); }
    // Replaces the host's handler ("getInitial", "takeQuickConnect").
    void setHostHandler(Handler handler) { host_ = std::move(handler); }

    QCoro::Task<ChannelReply> callApp(ChannelCall call) const;
    QCoro::Task<ChannelReply> callHost(ChannelCall call) const;

private:
    Handler app_;
    Handler host_;
};

}  // namespace harlix
