/*
 * Brings links and connect requests from the native host into the dashboard. Before a dashboard
 * starts, they are held in file-wide storage; start then switches the channel to the live handler,
 * schedules the replay and asks the host for the launch's own request. Links from all three
 * sources pass through _offer, which classifies and asks, and after a yes through _handle, which
 * adds a subscription or imports configurations. Coroutines hold a shared pointer to the intake
 * while they wait, but the surface can go away meanwhile, so it is looked up anew for each toast
 * or text.
 */
#include "features/links/link_intake.h"

#include "core/l10n/strings.h"
#include "core/l10n/text_format.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/subscriptions_controller.h"
#include "platform/debug_console.h"

#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace harlix {

namespace {
constexpr QStringView kArea = u"links";

// Held back while onboarding runs; replayed by the first start.
QStringList _early;
// A flag, not a count: several early requests lead to one connect request.
bool _earlyQuickConnect = false;

// Tests the stored type without converting, so a number does not pass as text.
bool isText(const QVariant& v) { return v.metaType().id() == QMetaType::QString; }
}  // namespace

std::shared_ptr<LinkIntake> LinkIntake::create(LinkIntakeParts parts) {
    if (!parts.afterNextFrame) {
        parts.afterNextFrame = [](std::function<void()> run) { QTimer::singleShot(0, std::move(run)); };
    }
    // The object must be owned by a shared_ptr, because start and the coroutines take weak or
    // shared pointers from it. The constructor is private, which rules out make_shared.
    return std::shared_ptr<LinkIntake>(new LinkIntake(std::move(parts)));
}

// Answers at once with none, so the host does not wait for onboarding to end. Links keep their
// order of arrival.
void LinkIntake::stashEarly(LinksChannel& channel) {
    channel.setAppHandler([](ChannelCall call) -> QCoro::Task<ChannelReply> {
        if (call.method == QLatin1String("link") && isText(call.argument)) {
            _early.push_back(call.argument.toString());
        } else if (call.method == QLatin1String("quickConnect")) {
            _earlyQuickConnect = true;
        }
        co_return ChannelReply::none();
    });
}

void LinkIntake::start() {
    if (_started) return;
    _started = true;
    // The handler holds the intake weakly: the intake owns the channel, so a strong pointer in the
    // handler would tie the two together and keep a closed dashboard alive.
    std::weak_ptr<LinkIntake> weak = weak_from_this();
    parts_.channel->setAppHandler([weak](ChannelCall call) -> QCoro::Task<ChannelReply> {
        auto self = weak.lock();
        if (!self) co_return ChannelReply::failed(QStringLiteral("the dashboard is gone"));
        auto answering = self->_answer(std::move(call));
        co_return co_await answering;
    });
    if (!_early.isEmpty() || _earlyQuickConnect) {
        parts_.afterNextFrame([weak] {
            if (auto self = weak.lock()) self->_replayEarly();
        });
    }
    // The host is asked right away, without waiting for the replay. The task is not awaited; QCoro
    // tasks start eagerly and run on by themselves.
    _askHost();
}

void LinkIntake::_replayEarly() {
    const QStringList held = _early;
    // Each is started before the previous one has ended.
    for (const QString& link : held) _offer(link);
    // The storage is shared by all dashboards, so it is emptied here to keep the next start from
    // replaying the same links.
    _early.clear();
    if (_earlyQuickConnect && parts_.requestQuickConnect) parts_.requestQuickConnect();
    _earlyQuickConnect = false;
}

QCoro::Task<void> LinkIntake::_askHost() {
    auto self = shared_from_this();
    // Every step here is started first, then awaited: GCC 12 destroys temporaries of a co_await
    // expression twice.
    auto asking = parts_.channel->callHost({QStringLiteral("getInitial"), QVariant()});
    const ChannelReply initial = co_await asking;
    // Not awaited, so the connect request below does not wait for the user's answer about the
    // link.
    if (initial.ok() && isText(initial.result)) _offer(initial.result.toString());
    auto taking = parts_.channel->callHost({QStringLiteral("takeQuickConnect"), QVariant()});
    const ChannelReply quick = co_await taking;
    if (quick.ok() && quick.result.metaType().id() == QMetaType::Bool && quick.result.toBool() &&
        parts_.requestQuickConnect) {
        parts_.requestQuickConnect();
    }
}

// For a link, the reply comes only after the question is answered and any import is done, which is
// what LinkHost::deliver waits for. A null argument goes on as an absent link, any other non-text
// fails, and unknown methods are answered with none.
QCoro::Task<ChannelReply> LinkIntake::_answer(ChannelCall call) {
    auto self = shared_from_this();
    if (call.method == QLatin1String("link")) {
        std::optional<QString> link;
        if (isText(call.argument)) {
            link = call.argument.toString();
        } else if (!call.argument.isNull()) {
            co_return ChannelReply::failed(QStringLiteral("the link is not a text"));
        }
        auto offering = _offer(std::move(link));
        const std::optional<QString> failure = co_await offering;
        co_return failure ? ChannelReply::failed(*failure) : ChannelReply::none();
    }
    if (call.method == QLatin1String("quickConnect")) {
        if (parts_.requestQuickConnect) parts_.requestQuickConnect();
    }
    co_return ChannelReply::none();
}

std::shared_ptr<LinkSurface> LinkIntake::_mounted() const {
    std::shared_ptr<LinkSurface> surface = parts_.contextOf ? parts_.contextOf() : nullptr;
    // A surface that exists but is no longer mounted counts as none, so callers need only a null
    // check.
    return surface && surface->mounted() ? surface : nullptr;
}

QString LinkIntake::_tr(const char* key) const {
    auto surface = _mounted();
    // Without a mounted surface the text falls back to English.
    return L10nX(surface ? surface->locale() : QLocale(QLocale::English)).tr(QLatin1String(key));
}

void LinkIntake::_toast(const char* key, QString text, bool error) const {
    if (auto surface = _mounted()) surface->toast({QLatin1String(key), std::move(text), error});
}

std::pair<QString, bool> LinkIntake::_subName(const QString& appLinkName, const AddVerdict& verdict) const {
    // A name the subscription URL carries itself wins over the app link's.
    QString name = !verdict.linkName.isEmpty() ? verdict.linkName
                   : !appLinkName.isEmpty()    ? appLinkName
                                               : verdict.hostName;
    // The server's title may replace only a name nobody chose. With the app link name "Home" and
    // no name in the URL the result is "Home" and false; with neither, it is the host name and
    // true.
    const bool adoptTitle = appLinkName.isEmpty() && verdict.linkName.isEmpty();
    if (name.isEmpty()) name = _mounted() ? _tr("subscriptionDefault") : QStringLiteral("Subscription");
    return {name, adoptTitle};
}

// Nothing is added before the user says yes. An unusable link, a missing dashboard and a refusal
// all return none, so the host sees no failure for them.
QCoro::Task<std::optional<QString>> LinkIntake::_offer(std::optional<QString> link) {
    auto self = shared_from_this();
    const auto [name, payload] = unwrapAppLink(link.value_or(QString()));
    if (payload.isEmpty()) co_return std::nullopt;
    const AddVerdict verdict = parts_.classify(payload);
    if (verdict.kind == AddKind::none) {
        _toast("noValidConfigFound", _tr("noValidConfigFound"), true);
        co_return std::nullopt;
    }
    std::shared_ptr<LinkSurface> surface = _mounted();
    if (!surface) {
        dbg::print(kArea, QStringLiteral("dropped a link: no dashboard to ask"));
        co_return std::nullopt;
    }
    QString question;
    if (verdict.kind == AddKind::subLink) {
        question = fmt(_tr("linkAskSub"), _subName(name, verdict).first, QUrl(verdict.url).host());
    } else {
        // A DNS entry is asked about as 1, whatever count the verdict holds.
        question = fmt(_tr("linkAskConfigs"), verdict.kind == AddKind::dns ? 1 : verdict.count);
    }
    auto asking = surface->ask(question, _tr("linkAskAdd"));
    const bool yes = co_await asking;
    if (!yes) {
        dbg::print(kArea, QStringLiteral("the user declined a link"));
        co_return std::nullopt;
    }
    // The whole link is passed on, not the payload, because _handle unwraps and classifies it
    // again and can so be called on its own.
    auto handling = _handle(std::move(link));
    co_return co_await handling;
}

QCoro::Task<std::optional<QString>> LinkIntake::_handle(std::optional<QString> link) {
    auto self = shared_from_this();
    const auto [name, payload] = unwrapAppLink(link.value_or(QString()));
    if (payload.isEmpty()) co_return std::nullopt;
    const AddVerdict verdict = parts_.classify(payload);

    if (verdict.kind == AddKind::subLink) {
        const auto [subName, adoptTitle] = _subName(name, verdict);
        // The list is dereferenced just below and must be ready for the duplicate check to see the
        // stored subscriptions.
        co_await parts_.subscriptions->ready();
        const QString url = verdict.url.trimmed();
        for (const Subscription& s : *parts_.subscriptions->state()) {
            // Compares the exact text, so addresses that differ by a final slash count as two
            // subscriptions.
            if (s.url == url) {
                _toast("alreadyAdded", _tr("alreadyAdded"), true);
                co_return std::nullopt;
            }
        }
        parts_.addSubscriptionLive(subName, verdict.url, adoptTitle);  // not waited for
        _toast("subAddedNamed", fmt(_tr("subAddedNamed"), subName), false);
        co_return std::nullopt;
    }

    // Here everything but a subscription is imported as text. A verdict of none is not stopped,
    // and the outcome's counts decide the toast.
    QString text = verdict.kind == AddKind::dns ? verdict.dnsUri : payload;
    if (!name.isEmpty()) text = _namedImportText(text, name, verdict);
    auto importing = parts_.imported->importDetailed(text);
    const std::optional<ImportOutcome> outcome = co_await importing;
    // The one path that returns a reason; _answer turns it into a failed reply.
    if (!outcome) co_return QStringLiteral("the import could not be saved");
    // Refreshed before the toast, so the list is up to date when the count appears. With nothing
    // added there is nothing to refresh.
    if (outcome->added > 0) co_await parts_.softRefresh();
    if (outcome->added == 0) {
        // With 0 added and 3 duplicates the toast says already added; with 0 and 0, that nothing
        // valid was found. With 2 added and 1 duplicate it reports 2.
        if (outcome->duplicates == 0) {
            _toast("noValidConfigFound", _tr("noValidConfigFound"), true);
        } else {
            _toast("alreadyAdded", _tr("alreadyAdded"), true);
        }
    } else {
        _toast("importedCount", fmt(_tr("importedCount"), outcome->added), false);
    }
    co_return std::nullopt;
}

QString _namedImportText(const QString& payload, const QString& name, const AddVerdict& verdict) {
    // The expression is built once and deliberately kept on the heap, so no destructor runs for it
    // at program exit.
    static const QRegularExpression& named =
        *new QRegularExpression(QStringLiteral("^(vless|trojan|ss|hysteria|hysteria2|tuic)://\\S+$"),
                                QRegularExpression::CaseInsensitiveOption);
    // One name fits one link, so several configurations stay as they are, as do DNS entries,
    // schemes not in the list and text with inner spaces.
    if (verdict.kind != AddKind::configs || verdict.count != 1 || !named.match(payload).hasMatch())
        return payload;
    const QString base = payload.left(payload.indexOf(u'#') < 0 ? payload.size() : payload.indexOf(u'#'));
    return base + u'#' + QString::fromLatin1(QUrl::toPercentEncoding(name, "!*'()"));
}

}  // namespace harlix
