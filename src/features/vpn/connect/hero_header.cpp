/*
 * Holds the hero's idle and live heights, corrects them from measured layouts, and picks the
 * status texts shown for the VPN state. setWindow adds the window's extra first; onFirstLayout may
 * then correct a height at once, while later measurements wait in a timer until adopt takes them.
 * animatedHeight blends the two heights by the connect animation's value.
 */
#include "features/vpn/connect/hero_header.h"

#include "core/l10n/error_text.h"
#include "features/vpn/blocks/spring_curves.h"

#include <algorithm>
#include <cmath>

namespace harlix {

HeroHeader::HeroHeader(std::function<double()> collapse, std::function<double()> connectValue,
                       std::chrono::milliseconds measureAfter, QObject* parent)
    : QObject(parent), collapse_(std::move(collapse)), connectValue_(std::move(connectValue)) {
    // Each accepted measurement restarts the timer, so only the last of a quick series is adopted.
    timer_.setSingleShot(true);
    timer_.setInterval(measureAfter);
    connect(&timer_, &QTimer::timeout, this, [this] { adopt(); });
}

void HeroHeader::setWindow(QSizeF window) {
    // Runs once, since a second call would add the extra to both heights again.
    if (extrasApplied_) return;
    tall_ = tall(window);
    idle_ += heroExtra();
    live_ += heroExtra();
    extrasApplied_ = true;
}

double HeroHeader::animatedHeight(double connectValue, bool desktop) const {
    if (desktop) return 0;
    return idle_ + (live_ - idle_) * easeOutCubic(connectValue);
}

void HeroHeader::onMeasured(double height) {
    // Written as a negation so that NaN is rejected too.
    if (!(height >= kMinMeasured)) return;
    // A partly collapsed hero has smaller padding and status block, so its height is not the full
    // one.
    if (collapse_() != 0) return;
    const double v = connectValue_();
    if (v != 0 && v != 1) return;  // mid-animation heights are neither end's
    pendingHeight_ = height;
    pendingAt_ = v;
    timer_.start();
}

void HeroHeader::onFirstLayout(double height) {
    if (firstLayoutTaken_ || !extrasApplied_) return;
    // Set before the checks: an unusable first height uses up the chance, and later ones go
    // through onMeasured.
    firstLayoutTaken_ = true;
    if (!(height >= kMinMeasured) || collapse_() != 0) return;
    const double v = connectValue_();
    if (v != 0 && v != 1) return;
    double& target = v == 0 ? idle_ : live_;
    if (std::abs(target - height) <= 0.5) return;
    target = height;
    Q_EMIT heightsChanged();
}

void HeroHeader::adopt() {
    // The header may have scrolled or the connection changed during the wait; the height would
    // then be stored for the wrong end.
    if (collapse_() != 0 || connectValue_() != pendingAt_) return;
    double& target = pendingAt_ == 0 ? idle_ : live_;
    // Differences of up to half a pixel are ignored, so rounding in layout does not keep emitting
    // heightsChanged.
    if (std::abs(target - pendingHeight_) <= 0.5) return;
    target = pendingHeight_;
    Q_EMIT heightsChanged();
}

// The order of the checks is the priority: reconnecting hides every other state, and missing
// internet or DNS-only must come before the plain connected answer. An error carries an empty key
// because its text is resolved from the error itself.
HeroStatus HeroHeader::status(const VpnRuntime& r, bool nothingToConnect, const Strings& texts) {
    const auto keyed = [&](const char* key, const char* tone) {
        return HeroStatus{QString::fromLatin1(key), texts.t(key), QString::fromLatin1(tone)};
    };
    const bool connected = r.status == VpnState::connected;
    if (r.reconnecting) return keyed("statusReconnecting", "warningTone");
    // No answer of the internet check yet is not a failed one.
    if (connected && r.internetOk == std::optional<bool>(false))
        return keyed("statusNoInternet", "warningTone");
    if (r.status == VpnState::error) {
        return HeroStatus{QString(), resolveVpnError(texts, r.error), QStringLiteral("dangerTone")};
    }
    if (r.status == VpnState::disconnecting) return keyed("statusDisconnecting", "warningTone");
    if (connected && r.dnsOnly) return keyed("dnsOnly", "dnsOnlyAccent");
    if (connected) return keyed("statusConnected", "successTone");
    if (r.status == VpnState::connecting) return keyed("statusConnecting", "warningTone");
    if (nothingToConnect) return keyed("statusAddFirst", "textSecondary");
    return keyed("statusReady", "textSecondary");
}

QString HeroHeader::pillLabel(const VpnRuntime& r, const std::optional<QString>& autoPickRemark,
                              bool nothingToConnect, const Strings& texts) {
    const bool connected = r.status == VpnState::connected;
    const bool noInternet = connected && r.internetOk == std::optional<bool>(false);
    if (!r.reconnecting && !noInternet) {
        if (r.status == VpnState::error) return texts.t("statusError");
        if (connected && !r.dnsOnly) {
            // With an active link its own remark is used even when empty; the label then falls
            // through to the status text, not to the automatic pick's remark.
            const std::optional<QString> remark = r.activeUri ? r.activeRemark : autoPickRemark;
            if (remark && !remark->isEmpty()) return *remark;
        }
    }
    return status(r, nothingToConnect, texts).text;
}

bool HeroHeader::countersDnsOnly(const VpnRuntime& runtime) {
    // Updated only while connected, so the last connection's mode stays in effect through
    // disconnecting and afterwards.
    if (runtime.status == VpnState::connected) countersDnsOnly_ = runtime.dnsOnly;
    return countersDnsOnly_;
}

}  // namespace harlix
