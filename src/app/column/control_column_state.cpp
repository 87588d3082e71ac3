/*
 * Combines the connection, selection, lists, mode, proxy and chrome into one ColumnShape for the
 * column to draw. Most setters store their input and call _rebuild, which makes a fresh shape and
 * signals only when it differs from the last. Rates, totals, the clock and the traffic series
 * travel by separate signals, so a tick does not rebuild the shape. begin() starts the session
 * clock and the sampling timer; until then a status change reaches only the shape. The strings in
 * parts_ are needed from the constructor on.
 */
#include "app/column/control_column_state.h"

#include "core/l10n/text_format.h"
#include "design/shell/shell_text.h"
#include "features/configs/protocol_label.h"
#include "features/vpn/blocks/masked_host.h"
#include "features/vpn/blocks/ping_color.h"

namespace harlix {

ControlColumnState::ControlColumnState(ControlColumnParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), series_(std::make_shared<const TrafficSeries>()) {
    _rebuild();
}

ControlColumnState::~ControlColumnState() = default;

void ControlColumnState::setRuntime(const VpnRuntime& runtime) {
    // Both are compared before runtime_ is overwritten, since afterwards nothing is left to
    // compare with.
    const bool statusChanged = runtime.status != runtime_.status;
    const bool statsChanged = runtime.stats != runtime_.stats;
    // The counters alone change nothing but the numbers.
    const bool shapeChanged = !(VpnShape::of(runtime) == VpnShape::of(runtime_));
    runtime_ = runtime;
    if (statusChanged && begun_) {
        // Runs before _rebuild, which reads the session start to set sessionShown.
        _syncSession();
        _syncTimer();
    }
    if (shapeChanged) _rebuild();
    if (statsChanged) Q_EMIT this->statsChanged();
}

void ControlColumnState::setSelection(const std::optional<SelectedConnect>& selection) {
    selection_ = selection;
    _rebuild();
}

void ControlColumnState::setConfigs(const ConfigsState& configs) {
    configs_ = configs;
    _rebuild();
}

// No rebuild: the flag is read only when a sample is taken, so a window shown again catches up on
// the next tick.
void ControlColumnState::setVisible(bool visible) { visible_ = visible; }

void ControlColumnState::setChrome(const ShellChrome& chrome) {
    chrome_ = chrome;
    _rebuild();
}

void ControlColumnState::setHeight(double height) {
    height_ = height;
    _rebuild();
}

void ControlColumnState::setConnectionMode(ConnectionMode mode) {
    mode_ = mode;
    _rebuild();
}

void ControlColumnState::setProxy(const std::optional<ProxyModeInfo>& proxy) {
    proxy_ = proxy;
    _rebuild();
}

// The shape holds only whether a session exists, not the time itself, so tickChanged is sent even
// when the shape stays equal.
void ControlColumnState::sessionStartChanged() {
    _rebuild();
    Q_EMIT tickChanged();
}

void ControlColumnState::begin() {
    if (begun_) return;
    begun_ = true;
    // Catches up with a connection made before this call: setRuntime skips both steps while begun_
    // is false.
    _syncSession();
    _syncTimer();
    _rebuild();
}

std::optional<QDateTime> ControlColumnState::sessionStart() const {
    return parts_.sessionStart ? parts_.sessionStart() : std::nullopt;
}

void ControlColumnState::_syncSession() {
    if (!parts_.setSessionStart) return;
    switch (runtime_.status) {
        case VpnState::connected:
            // An existing start is kept, so a column built during a session goes on counting
            // instead of restarting at 00:00.
            if (!sessionStart()) parts_.setSessionStart(parts_.now());
            break;
        case VpnState::disconnected:
        case VpnState::error:
            if (sessionStart()) parts_.setSessionStart(std::nullopt);
            break;
        default:
            // A reconnect that passes through connecting keeps the clock from the first connect.
            break;
    }
}

void ControlColumnState::_syncTimer() {
    if (runtime_.status != VpnState::connected) {
        timer_.reset();
        // An empty series is published only if there were samples, so staying disconnected sends
        // no repeated seriesChanged.
        if (!samples_.empty()) {
            samples_.clear();
            _publish({});
        }
        return;
    }
    // A running timer is left alone, so its current period is not cut short.
    if (!timer_) _armTimer();
}

void ControlColumnState::_armTimer() {
    // The one-shot timer is re-armed from its own firing; the spent one is kept until the next
    // firing so that it is not destroyed while it runs.
    timer_ = parts_.timers->start(kSamplePeriod, [this] {
        spent_ = std::move(timer_);
        // Armed before _sample, so if a listener ends the connection, the reset in _syncTimer hits
        // the new timer and is not undone afterwards.
        _armTimer();
        _sample();
    });
}

void ControlColumnState::_sample() {
    if (runtime_.status != VpnState::connected) return;
    samples_.push_back({runtime_.stats.downDelta, runtime_.stats.upDelta});
    // Drops the oldest, so the series holds at most the last kTrafficCapacity samples.
    if (samples_.size() > static_cast<std::size_t>(kTrafficCapacity)) samples_.erase(samples_.begin());
    if (!visible_) return;  // collected, but neither the chart nor the clock repaints
    _publish(samples_);
    ++tick_;
    Q_EMIT tickChanged();
}

void ControlColumnState::_publish(TrafficSeries samples) {
    // A new object each time, so whoever still holds the earlier series sees it unchanged.
    series_ = std::make_shared<const TrafficSeries>(std::move(samples));
    Q_EMIT seriesChanged();
}

QString ControlColumnState::clock() const {
    const std::optional<QDateTime> start = sessionStart();
    if (!start || !parts_.now) return QString();
    return columnClock(std::chrono::milliseconds(start->msecsTo(parts_.now())));
}

QString ControlColumnState::pingText() const {
    return shape_.ping ? QString::number(*shape_.ping) + QStringLiteral(" ms") : QString();
}

QColor ControlColumnState::pingColorOf() const { return shape_.ping ? pingColor(*shape_.ping) : QColor(); }

QString ControlColumnState::downRate() const { return formatSpeed(runtime_.stats.downDelta); }
QString ControlColumnState::upRate() const { return formatSpeed(runtime_.stats.upDelta); }

QString ControlColumnState::downTotal() const {
    const Strings strings = parts_.strings();
    return fmt(columnText(strings, QStringLiteral("shellTotal")),
               ltrRun(formatBytes(runtime_.stats.downTotal)));
}

QString ControlColumnState::upTotal() const {
    const Strings strings = parts_.strings();
    return fmt(columnText(strings, QStringLiteral("shellTotal")),
               ltrRun(formatBytes(runtime_.stats.upTotal)));
}

void ControlColumnState::_rebuild() {
    const Strings strings = parts_.strings();
    const VpnRuntime& r = runtime_;
    // Disconnecting does not count as live, so the column already falls back to the selection's
    // key and label then.
    const bool live = r.status == VpnState::connected || r.status == VpnState::connecting;

    std::optional<QString> shownKey;
    if (live && r.activeUri)
        shownKey = r.activeUri;
    else if (selection_ && !selection_->key.isEmpty())
        shownKey = selection_->key;
    std::optional<QString> shownLabel;
    if (live && r.activeRemark)
        shownLabel = r.activeRemark;
    else if (selection_ && !selection_->label.isEmpty())
        shownLabel = selection_->label;

    std::optional<QString> selKey;
    std::optional<QString> selGroup;
    // The quota lookup uses the selection even while another server is live, so its key is kept
    // apart from shownKey.
    if (selection_ && !selection_->key.isEmpty()) selKey = selection_->key;
    if (selection_ && !selection_->groupId.isEmpty()) selGroup = selection_->groupId;
    ShellPick pick = shellPickOf(configs_, shownKey, selKey, selGroup);
    if (!(pick == pick_)) pick_ = std::move(pick);

    ColumnShape s;
    s.wordKey = columnStateWordKey(r);
    s.word = strings.t(s.wordKey);
    s.color = columnStateColor(r);
    s.sessionShown = sessionStart().has_value();
    s.label = shownLabel;
    s.labelKey = shownLabel ? QStringLiteral("label") : QStringLiteral("panelNoSelection");
    s.labelText = shownLabel ? *shownLabel : columnText(strings, s.labelKey);

    std::optional<QString> link;
    // The found row's link comes first; activeUri covers a server that is missing from the lists.
    if (pick_.config)
        link = pick_.config->entry.uri;
    else if (r.activeUri)
        link = r.activeUri;
    if (link) {
        s.protocol = protocolOf(*link, strings.t("protoOther")).label;
        if (pick_.config) s.ping = pick_.config->ping;
    }
    s.message = columnMessage(strings, r);
    s.captionKey = columnActionWordKey(r.status);
    s.caption = columnText(strings, s.captionKey);
    s.hintKey = columnHintKey(r.status, chrome_);
    s.hint = s.hintKey ? columnText(strings, *s.hintKey) : QString();
    s.showTraffic = r.status == VpnState::connected && !r.dnsOnly;
    s.quota = columnQuota(strings, pick_.group);
    // Comes after showTraffic and quota, since both decide which sections are laid out.
    s.layout = columnLayout({chrome_, height_, s.showTraffic, s.quota.has_value()});
    const QString host = link ? maskedHost(*link) : QString();
    s.host = host.isEmpty() ? QStringLiteral("-") : host;
    s.modeRow = chrome_.input() == ShellInput::pointer;
    s.mode = mode_;
    if (proxy_) s.address = proxy_->address();

    // The count lets the constructor's first shape through even if it equals the default one.
    if (s == shape_ && rebuilds_ > 0) return;
    shape_ = std::move(s);
    ++rebuilds_;
    Q_EMIT shapeChanged();
}

}  // namespace harlix
