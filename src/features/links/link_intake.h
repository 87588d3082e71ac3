#pragma once

#include "features/configs/add_input.h"
#include "features/links/link_surface.h"
#include "features/links/links_channel.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace harlix {

class ImportedConfigsController;
class SubscriptionsController;

struct LinkIntakeParts {
    std::shared_ptr<LinksChannel> channel;
    // The dashboard's current surface; null once there is none.
    std::function<std::shared_ptr<LinkSurface>()> contextOf;
    std::function<AddVerdict(const QString&)> classify = classifyAddInput;
    std::shared_ptr<ImportedConfigsController> imported;
    std::shared_ptr<SubscriptionsController> subscriptions;
    // The connect list's operations.
    std::function<QCoro::Task<void>()> softRefresh;
    std::function<QCoro::Task<void>(QString name, QString url, bool adoptTitle)> addSubscriptionLive;
    // Raises the shared "connect now" flag.
    std::function<void()> requestQuickConnect;
    // Runs the function after the dashboard's next frame; without it, on the next turn of the
    // event loop.
    std::function<void(std::function<void()>)> afterNextFrame;
};

// Takes in app links, shared links and "connect now" requests from the native host over the links
// channel, one per dashboard. A link that arrives over the channel is first put to the user as a
// question naming what it holds; only "Add" takes it in.
class LinkIntake final : public std::enable_shared_from_this<LinkIntake> {
public:
    static std::shared_ptr<LinkIntake> create(LinkIntakeParts parts);

    // Holds links and requests back (onboarding) until a dashboard's start.
    static void stashEarly(LinksChannel& channel);

    // Installs the working handler, replays what was held, and asks the host for the launch link
    // and the launch connect request. A second call does nothing.
    void start();
    bool started() const { return _started; }

    // Takes one link in, as after a yes: none on success (also for nothing usable), else why it
    // failed. Completes when the import and its soft refresh are done; a subscription is added
    // without waiting.
    QCoro::Task<std::optional<QString>> _handle(std::optional<QString> link);

    // Asks the user about the link, then handles it after a yes.
    QCoro::Task<std::optional<QString>> _offer(std::optional<QString> link);

private:
    explicit LinkIntake(LinkIntakeParts parts) : parts_(std::move(parts)) {}

    QCoro::Task<ChannelReply> _answer(ChannelCall call);
    QCoro::Task<void> _askHost();
    void _replayEarly();
    std::shared_ptr<LinkSurface> _mounted() const;
    QString _tr(const char* key) const;
    void _toast(const char* key, QString text, bool error) const;
    // The subscription's name and whether the server's title may replace it.
    std::pair<QString, bool> _subName(const QString& appLinkName, const AddVerdict& verdict) const;

    LinkIntakeParts parts_;
    bool _started = false;
};

// The text to import for a configuration link that came with a name: the link before its first
// "#", then "#" and the percent-encoded name, for the schemes whose name is their fragment;
// otherwise the payload unchanged.
QString _namedImportText(const QString& payload, const QString& name, const AddVerdict& verdict);

}  // namespace harlix
