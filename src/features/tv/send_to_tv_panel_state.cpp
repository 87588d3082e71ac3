/*
 * Keeps the state of a panel that sends one subscription link to a TV by a six-digit code. After
 * start(), _follow() copies the subscription list on each change and keeps picked_ pointing at an
 * entry of it. edit() and pick() fill in the two inputs that enabled() checks, and send() then
 * resolves the code to a session id and submits the link to it. The outcome lands in sent_ or
 * error_, and changed() tells QML to read everything again.
 */
#include "features/tv/send_to_tv_panel_state.h"

#include <QVariantMap>

#include <algorithm>

#include "core/l10n/text_format.h"
#include "core/providers/app_scope.h"
#include "data/api/tv_pair_api.h"
#include "features/settings/strings_provider.h"

namespace harlix {

SendToTvPanelState::SendToTvPanelState(QObject* parent) : QObject(parent) {}

SendToTvPanelState::SendToTvPanelState(SendToTvParts parts, QString initialUrl, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), initialUrl_(std::move(initialUrl)) {}

// The flag is shared with a running _sendTo(), which can still read it after this object is gone.
SendToTvPanelState::~SendToTvPanelState() { *alive_ = false; }

void SendToTvPanelState::componentComplete() {
    // Parts handed to the constructor are kept; the container is asked only when there are none.
    // Without either, the panel does not start.
    if (!parts_.subs) {
        if (ProviderContainer* c = AppScope::container()) {
            parts_ = *c->get(sendToTvPartsProvider);
            // Set after the assignment above, which replaces the whole struct and would overwrite
            // the locale.
            parts_.locale = *c->get(localeProvider);
        }
    }
    if (parts_.subs) start();
}

void SendToTvPanelState::start() {
    if (started_) return;
    started_ = true;
    if (parts_.subsChanged)
        connect(parts_.subsChanged.data(), &NotifierBase::changed, this, &SendToTvPanelState::_follow);
    _follow();
}

void SendToTvPanelState::setInitialUrl(const QString& url) {
    if (url == initialUrl_) return;
    initialUrl_ = url;
    if (!started_) return;
    // The earlier pick is dropped so that the new address can win in _defaultPick; otherwise a
    // pick still in the list would stay.
    picked_.reset();
    _follow();
}

void SendToTvPanelState::_follow() {
    subs_ = parts_.subs();
    // Matched by url, so a pick survives reordering or renaming of the list.
    const bool stillThere = picked_ && std::any_of(subs_.begin(), subs_.end(),
                                                   [&](const Subscription& s) { return s.url == *picked_; });
    if (!stillThere)
        picked_ = _defaultPick(subs_, initialUrl_, parts_.selected ? parts_.selected() : std::nullopt);
    Q_EMIT changed();
}

std::optional<QString> SendToTvPanelState::_defaultPick(const SubscriptionList& subs,
                                                        const QString& initialUrl,
                                                        const std::optional<SelectedConnect>& selected) {
    if (subs.empty()) return std::nullopt;
    for (const Subscription& s : subs)
        if (s.url == initialUrl) return s.url;
    // Without a match for initialUrl, the subscription holding the selected link comes next, and
    // the first in the list is the last resort.
    if (selected && !selected->key.isEmpty()) {
        for (const Subscription& s : subs)
            if (s.configUris.contains(selected->key)) return s.url;
    }
    return subs.front().url;
}

QString SendToTvPanelState::_meta(const Subscription& s, const QString& serversText) {
    QStringList parts;
    if (s.totalBytes && *s.totalBytes > 0) {
        const qint64 total = *s.totalBytes;
        // Traffic left, held between 0 and the total: 100 bytes with 130 used shows 0, not -30.
        // Without a positive total this part is left out.
        parts << formatBytes(std::clamp<qint64>(total - s.usedBytes.value_or(0), 0, total));
    }
    parts << QString(serversText).replace(QLatin1String("%s"), QString::number(s.configCount()));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QVariantList SendToTvPanelState::rows() const {
    QVariantList out;
    const QString servers = tvT("sendTvServers");
    for (const Subscription& s : subs_) {
        QVariantMap row;
        row[QStringLiteral("name")] = s.name;
        row[QStringLiteral("meta")] = _meta(s, servers);
        row[QStringLiteral("url")] = s.url;
        row[QStringLiteral("picked")] = picked_ && *picked_ == s.url;
        out << row;
    }
    return out;
}

bool SendToTvPanelState::enabled() const {
    return !sending_ && picked_ && TvPairApi::latinDigits(field_).size() == 6;
}

QString SendToTvPanelState::emptyText() const { return subs_.empty() ? tvT("sendTvNoSubs") : QString(); }

void SendToTvPanelState::pick(const QString& url) {
    // An unknown url is ignored, so picked_ does not come to name a subscription missing from
    // subs_.
    if (!std::any_of(subs_.begin(), subs_.end(), [&](const Subscription& s) { return s.url == url; })) return;
    picked_ = url;
    Q_EMIT changed();
}

QString SendToTvPanelState::edit(const QString& text) {
    // Cut to six after the other characters are removed: "123-4567" becomes "1234567" and then
    // "123456", while cutting first would lose a digit to the dash.
    field_ = TvPairApi::latinDigits(text).left(6);
    Q_EMIT changed();
    return field_;
}

void SendToTvPanelState::send() {
    if (!enabled()) return;
    // The task object is dropped at once; the QCoro coroutine runs on without it.
    auto sending = _sendTo(TvPairApi::latinDigits(field_));
    (void)sending;
}

QString SendToTvPanelState::_errorText(const ApiException& e) const {
    if (e.status) return e.message;             // the backend refused: its own words
    if (e.transport) return apiFallbackText();  // no answer
    return tvT("sendTvBadQr");                  // an answer without a session id
}

QCoro::Task<void> SendToTvPanelState::_sendTo(QString code) {
    if (!picked_ || sending_) co_return;
    const std::shared_ptr<bool> alive = alive_;
    // The link picked now, whatever is picked while the calls run.
    const QString link = *picked_;
    // Set before the first wait, so a second send() meanwhile finds enabled() false.
    sending_ = true;
    error_.clear();
    sent_.clear();
    Q_EMIT changed();
    // Local copies live in the coroutine frame, so the callables outlast the panel if it is
    // destroyed during a call.
    auto resolve = parts_.resolveCode;
    auto submit = parts_.submitLink;
    const ApiResult<QString> id = co_await resolve(code);
    // Checked after each wait and before any member is touched, as the panel may have been closed
    // meanwhile.
    if (!*alive) co_return;
    std::optional<ApiException> failure;
    if (!id.ok()) {
        failure = id.error();
    } else {
        const ApiResult<QString> submitted = co_await submit(id.value(), link);
        if (!*alive) co_return;
        if (!submitted.ok()) failure = submitted.error();
    }
    if (failure)
        error_ = _errorText(*failure);
    else
        sent_ = tvT("sendTvDone");
    // Cleared before the signals, so their listeners see the finished state. The code and the pick
    // are kept, which lets a failed send be repeated as it stands.
    sending_ = false;
    Q_EMIT changed();
    Q_EMIT finished();
}

}  // namespace harlix
