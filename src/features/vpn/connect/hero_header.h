#pragma once

#include "core/l10n/strings.h"
#include "features/vpn/vpn_runtime.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace harlix {

// The status line's text and its colour, by token name ("warningTone", "dangerTone",
// "dnsOnlyAccent", "successTone", "textSecondary").
struct HeroStatus {
    QString key;  // the text key; empty for a resolved error
    QString text;
    QString tone;
    bool operator==(const HeroStatus&) const = default;
};

// The portrait header's hero: its heights (idle and connected, grown once for a tall window and
// then corrected by measurement), the orb's size, the status line and the orb's pill label.
class HeroHeader : public QObject {
    Q_OBJECT

public:
    static constexpr double kIdle = 244.0;
    static constexpr double kLive = 314.0;
    static constexpr double kMinMeasured = 160.0;

    // `collapse` and `connectValue` are read when a measurement is adopted.
    HeroHeader(std::function<double()> collapse, std::function<double()> connectValue,
               std::chrono::milliseconds measureAfter = std::chrono::milliseconds(140),
               QObject* parent = nullptr);

    // The window's size decides, not the screen's: a desktop window is always tall.
    static bool tall(QSizeF window) { return window.height() >= 760 && window.height() > window.width(); }
    // The first call grows both heights by the tall window's extra; later ones change nothing.
    void setWindow(QSizeF window);
    bool isTall() const { return tall_; }
    bool extrasApplied() const { return extrasApplied_; }
    double orbSize() const { return tall_ ? 176.0 : 140.0; }
    double orbTopRoom() const { return tall_ ? 24.0 : 0.0; }
    double heroExtra() const { return orbSize() - 140.0 + orbTopRoom(); }

    double heroIdle() const { return idle_; }
    double heroLive() const { return live_; }
    // With the connect animation's raw value; 0 on the desktop.
    double animatedHeight(double connectValue, bool desktop) const;

    // A laid-out height of the hero. Adopted 140 ms later for the end of the connect animation
    // it was taken at, unless the header collapsed or the animation moved meanwhile.
    void onMeasured(double height);
    // The first laid-out height, taken as the hero is made and before anything can move: adopted
    // at once, so that the screen first shows with its real bounds rather than the guessed ones.
    // Only once, and only once the window is known; later heights go through `onMeasured`.
    void onFirstLayout(double height);
    bool measurePending() const { return timer_.isActive(); }
    void cancel() { timer_.stop(); }

    static HeroStatus status(const VpnRuntime& runtime, bool nothingToConnect, const Strings& texts);
    // `autoPickRemark`: the member a best-of connection uses now.
    static QString pillLabel(const VpnRuntime& runtime, const std::optional<QString>& autoPickRemark,
                             bool nothingToConnect, const Strings& texts);
    // The counters stay hidden for a DNS-only connection through its disconnect.
    bool countersDnsOnly(const VpnRuntime& runtime);

Q_SIGNALS:
    // A measurement replaced a height.
    void heightsChanged();

private:
    void adopt();

    std::function<double()> collapse_;
    std::function<double()> connectValue_;
    QTimer timer_;
    bool tall_ = false;
    bool extrasApplied_ = false;
    bool firstLayoutTaken_ = false;
    double idle_ = kIdle;
    double live_ = kLive;
    double pendingHeight_ = 0;
    double pendingAt_ = 0;
    bool countersDnsOnly_ = false;
};

}  // namespace harlix
