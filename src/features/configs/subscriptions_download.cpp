#include "core/off_loop.h"
#include "features/configs/new_id.h"
#include "features/configs/subscriptions_controller.h"
#include "features/logs/log_buffer.h"
#include "vpn_core/parse/config_parser.h"

#include <QThreadPool>

namespace harlix {

namespace {

// "PROXY host:port" as the client's proxy URL; none for any other rule.
std::optional<QString> proxyUrlOf(const std::optional<QString>& rule) {
    if (!rule) return std::nullopt;
    const QString t = rule->trimmed();
    if (!t.startsWith(u"PROXY ", Qt::CaseInsensitive)) return std::nullopt;
    const QString address = t.mid(6).trimmed();
    if (address.isEmpty()) return std::nullopt;
    return QStringLiteral("http://") + address;
}

struct ParsedBody {
    QStringList uris;
    SubscriptionLinksMemo memo;
};

// The body's links with their figures; run off the event loop, large bodies take long.
ParsedBody parseBody(const QByteArray& body) {
    ParsedBody parsed;
    const std::vector<ProxyProfile> profiles = ConfigParser::parseSubscription(QString::fromUtf8(body));
    parsed.uris.reserve(qsizetype(profiles.size()));
    for (const ProxyProfile& p : profiles) parsed.uris.append(p.raw);
    parsed.memo = SubscriptionLinksMemo::of(parsed.uris);
    return parsed;
}

// Not a coroutine: GCC 12 mishandles lambdas with init-captures inside coroutine frames.
QCoro::Task<OffLoopResult<ParsedBody>> parseOffLoop(QByteArray body) {
    return runOffLoop([body = std::move(body)] { return parseBody(body); },
                      OffLoopOptions{QThreadPool::globalInstance(), std::nullopt});
}

QString quoted(const QString& name) { return u'"' + name + u'"'; }

// Tries at publishing a download with its document built off the event loop, the last one on it.
constexpr int kDocumentTries = 3;

}  // namespace

QCoro::Task<SubResult<SubFetchResult>> SubscriptionsController::_fetch(
    QString url, std::optional<HttpCancel> cancelToken) {
    auto self = shared_from_this();
    using Result = SubResult<SubFetchResult>;
    HttpResponse response = co_await _client->get(url, cancelToken);
    if (!response.ok()) {
        const SubFetchError first = SubFetchError::ofClient(response);
        if (subFetchFailureKind(first) != u"unreachable" || !_ownProxy) co_return Result::failed(first);
        const std::optional<QString> proxy = proxyUrlOf(co_await _ownProxy());
        if (!proxy) co_return Result::failed(first);
        response = co_await _client->get(url, cancelToken, *proxy);
        if (!response.ok()) co_return Result::failed(SubFetchError::ofClient(response));
    }
    if (response.status < 200 || response.status > 299)
        co_return Result::failed(SubFetchError::ofStatus(response.status));

    SubFetchResult result;
    const SubHeaders headers(response.headers);
    result.userinfo = SubscriptionUserinfo::parse(headers.one("subscription-userinfo"));
    result.title = _titleOf(headers);
    result.announce = _announceOf(headers);
    result.speedTest = _speedTestOf(headers);
    if (const std::optional<QString> page = headers.one("profile-web-page-url"))
        result.webPageUrl = page->trimmed();
    result.supportUrl = supportUrlOf(headers.one("support-url"));
    // Two values of one field leave no way to tell which the panel meant.
    if (headers.repeated())
        co_return Result::failed(SubFetchError::ofAnswer(
            QStringLiteral("header %1 sent more than once").arg(*headers.repeated())));

    OffLoopResult<ParsedBody> parsed = co_await parseOffLoop(response.body);
    if (!parsed.value)
        co_return Result::failed(
            SubFetchError::ofAnswer(QStringLiteral("body did not read: ") + parsed.error));
    result.uris = std::move(parsed.value->uris);
    result.linksMemo = std::move(parsed.value->memo);
    co_return Result{std::move(result), std::nullopt};
}

QCoro::Task<SubResult<Subscription>> SubscriptionsController::refresh(QString id, RefreshOptions options) {
    auto self = shared_from_this();
    using Result = SubResult<Subscription>;
    co_await ready_;
    const std::optional<qsizetype> first = _indexOf(id);
    if (!first) co_return Result::failed(SubFetchError::ofState(QStringLiteral("subscription not found")));
    const Subscription snapshot = (*state())[std::size_t(*first)];
    const qint64 seq = ++_refreshSeq;

    SubResult<SubFetchResult> fetched = co_await _fetch(snapshot.url, options.cancelToken);
    if (!fetched.ok()) {
        if (!fetched.error->isCancellation())
            appLog(LogLevel::error, QStringLiteral("Subscription %1 update failed: %2")
                                        .arg(quoted(snapshot.name), _why(*fetched.error)));
        co_return Result::failed(*fetched.error);
    }
    const SubFetchResult& answer = *fetched.value;
    const bool hasLinks = !answer.uris.isEmpty();
    if (hasLinks)
        appLog(LogLevel::info, QStringLiteral("Subscription %1 updated: %2 configs")
                                   .arg(quoted(snapshot.name))
                                   .arg(answer.uris.size()));
    else
        appLog(LogLevel::warn, QStringLiteral("Subscription %1 answered with no servers; kept the last list")
                                   .arg(quoted(snapshot.name)));

    // The answer is applied to the list of the moment it is published. That list's document is
    // built off the event loop first, and the answer applied anew when the list changed meanwhile;
    // the last try builds it on the loop, without a wait between publishing and writing.
    for (int attempt = 1;; ++attempt) {
        const std::optional<qsizetype> at = _indexOf(id);
        if (!at) co_return Result{snapshot, std::nullopt};
        const Subscription current = (*state())[std::size_t(*at)];
        if (seq < _lastApplied.value(id, 0)) co_return Result{current, std::nullopt};

        std::optional<QString> candidate;
        if (options.adoptTitle ? current.name == snapshot.name : !current.userNamed) candidate = answer.title;
        std::optional<QString> newName;
        if (candidate && !candidate->isEmpty() && *candidate != current.name)
            newName = _uniqueAmong(*candidate, current.id);

        const QDateTime now = QDateTime::currentDateTime();
        Subscription::Changes changes{.name = newName, .updatedAt = now};
        if (hasLinks) {
            changes.configUris = answer.uris;
            changes.clearEmptyFetchAt = true;
        } else {
            changes.emptyFetchAt = now;
        }
        if (answer.userinfo) {
            changes.usedBytes = answer.userinfo->used;
            changes.totalBytes = answer.userinfo->total;
            changes.expireEpoch = answer.userinfo->expire;
        } else {
            changes.clearUserinfo = true;
        }
        changes.announce = answer.announce;
        changes.clearAnnounce = !answer.announce;
        changes.speedTest = answer.speedTest;
        changes.clearSpeedTest = !answer.speedTest;
        changes.webPageUrl = answer.webPageUrl;
        changes.clearWebPageUrl = !answer.webPageUrl;
        changes.supportUrl = answer.supportUrl;
        changes.clearSupportUrl = !answer.supportUrl;
        Subscription updated = current.copyWith(changes);
        if (hasLinks) updated.adoptLinksMemo(answer.linksMemo);
        updated = _stampEnded(current, std::move(updated));

        SubscriptionList list = *state();
        list[std::size_t(*at)] = updated;
        std::optional<QString> document;
        if (attempt < kDocumentTries) {
            const auto base = state();
            auto building = documentTextOffLoop(list);
            OffLoopResult<QString> built = co_await building;
            if (state() != base || !built.value) continue;
            document = std::move(built.value);
        }
        _lastApplied[id] = seq;
        _setState(std::move(list));
        co_await _persistQuiet(std::move(document));
        co_return Result{updated, std::nullopt};
    }
}

QCoro::Task<SubResult<Subscription>> SubscriptionsController::add(QString name, QString link) {
    auto self = shared_from_this();
    using Result = SubResult<Subscription>;
    co_await ready_;
    const QString url = link.trimmed();
    SubResult<SubFetchResult> fetched = co_await _fetch(url, std::nullopt);
    if (!fetched.ok()) co_return Result::failed(*fetched.error);
    const SubFetchResult& answer = *fetched.value;

    Subscription s;
    s.id = newId();
    s.name = name.trimmed();
    s.url = url;
    s.userNamed = false;
    s.configUris = answer.uris;
    s.adoptLinksMemo(answer.linksMemo);
    s.updatedAt = QDateTime::currentDateTime();
    if (answer.userinfo) {
        s.usedBytes = answer.userinfo->used;
        s.totalBytes = answer.userinfo->total;
        s.expireEpoch = answer.userinfo->expire;
    }
    if (answer.uris.isEmpty()) s.emptyFetchAt = s.updatedAt;
    s.speedTest = answer.speedTest;
    s.webPageUrl = answer.webPageUrl;
    s.supportUrl = answer.supportUrl;

    // Published with its document, built off the event loop for the list of that moment.
    std::optional<QString> document;
    for (int attempt = 1; attempt < kDocumentTries && !document; ++attempt) {
        SubscriptionList list = *state();
        list.insert(list.begin(), s);
        const auto base = state();
        auto building = documentTextOffLoop(std::move(list));
        OffLoopResult<QString> built = co_await building;
        if (state() == base) document = std::move(built.value);
    }
    SubscriptionList list = *state();
    list.insert(list.begin(), s);
    _setState(std::move(list));
    co_await _persistQuiet(std::move(document));
    co_return Result{s, std::nullopt};
}

QCoro::Task<SubResult<Subscription>> SubscriptionsController::updateUrl(QString id, QString link) {
    auto self = shared_from_this();
    using Result = SubResult<Subscription>;
    const std::optional<qsizetype> at = _indexOf(id);
    if (!at) co_return Result::failed(SubFetchError::ofState(QStringLiteral("subscription not found")));
    SubscriptionList list = *state();
    Subscription& s = list[std::size_t(*at)];
    s = s.copyWith({.url = link.trimmed()});
    _setState(std::move(list));
    if (!co_await _persist())
        co_return Result::failed(SubFetchError::ofState(QStringLiteral("the save failed")));
    Result refreshed = co_await refresh(id);
    if (!refreshed.ok()) co_return refreshed;
    if (refreshed.value->emptyFetchAt)
        co_return Result::failed(
            SubFetchError::ofState(QStringLiteral("subscription answered with no servers")));
    co_return refreshed;
}

}  // namespace harlix
