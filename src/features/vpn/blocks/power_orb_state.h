#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QQmlParserStatus>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

#include "features/vpn/blocks/power_orb_rules.h"

class QAbstractAnimation;
class QVariantAnimation;

namespace harlix {

class AppActivityValue;

// The round connect button's state: what it shows for the connection, how its arc turns, its
// press and bounce scale, and what a screen reader is told. The arc turns one turn per 8 s, on
// the frame clock while a tunnel starts or stops and by a 33 ms timer otherwise, so an idle orb
// costs about 30 repaints a second; it stands still when the window is hidden or unfocused.
class PowerOrbState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Inputs, bound by the orb view.
    Q_PROPERTY(int status READ status WRITE setStatus NOTIFY statusChanged)  // a VpnState index
    Q_PROPERTY(bool warning READ warning WRITE setWarning NOTIFY warningChanged)
    Q_PROPERTY(qreal pull READ pull WRITE setPull NOTIFY pullChanged)
    Q_PROPERTY(qreal collapse READ collapse WRITE setCollapse NOTIFY collapseChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(QSizeF pillSize READ pillSize WRITE setPillSize NOTIFY pillSizeChanged)
    // False while the orb's part of the view is not shown.
    Q_PROPERTY(bool tickers READ tickers WRITE setTickers NOTIFY tickersChanged)
    // What the view draws.
    Q_PROPERTY(qreal turn READ turn NOTIFY turnChanged)
    Q_PROPERTY(QString spin READ spinName NOTIFY spinChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY lookChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY lookChanged)
    Q_PROPERTY(QString icon READ iconName NOTIFY lookChanged)
    Q_PROPERTY(qreal ring READ ring NOTIFY lookChanged)
    Q_PROPERTY(qreal easedCollapse READ easedCollapse NOTIFY lookChanged)
    Q_PROPERTY(qreal clampedPull READ clampedPull NOTIFY lookChanged)
    Q_PROPERTY(qreal iconSize READ iconSize NOTIFY lookChanged)
    Q_PROPERTY(qreal boxWidth READ boxWidth NOTIFY lookChanged)
    Q_PROPERTY(qreal boxHeight READ boxHeight NOTIFY lookChanged)
    Q_PROPERTY(qreal reveal READ reveal NOTIFY lookChanged)
    Q_PROPERTY(QColor foreground READ foreground NOTIFY lookChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY lookChanged)
    Q_PROPERTY(QString accessibleDescription READ accessibleDescription NOTIFY lookChanged)
    Q_PROPERTY(bool pressed READ pressed NOTIFY scaleChanged)
    Q_PROPERTY(bool bouncing READ bouncing NOTIFY scaleChanged)
    Q_PROPERTY(qreal scale READ scale NOTIFY scaleChanged)

public:
    using Clock = std::chrono::steady_clock;

    // Follows the app's activity and the platform's motion setting.
    explicit PowerOrbState(QObject* parent = nullptr);
    PowerOrbState(AppActivityValue& activity, QObject* parent = nullptr);
    ~PowerOrbState() override;

    int status() const { return static_cast<int>(state_); }
    void setStatus(int status);
    VpnState state() const { return state_; }
    bool warning() const { return warning_; }
    void setWarning(bool on);
    qreal pull() const { return pull_; }
    void setPull(qreal pull);
    qreal collapse() const { return collapse_; }
    void setCollapse(qreal collapse);
    qreal size() const { return geometry_.size; }
    void setSize(qreal size);
    QSizeF pillSize() const { return geometry_.pill; }
    void setPillSize(QSizeF size);
    bool tickers() const { return tickers_; }
    void setTickers(bool on);

    qreal turn() const { return turn_; }
    OrbSpin spin() const { return spin_; }
    QString spinName() const { return orbSpinName(spin_); }
    const OrbLook& look() const { return look_; }
    bool connected() const { return look_.connected; }
    bool busy() const { return orbBusy(state_); }
    QString iconName() const { return orbIconName(look_.icon); }
    qreal ring() const { return look_.ring; }
    qreal easedCollapse() const { return look_.easedCollapse; }
    qreal clampedPull() const { return look_.pull; }
    qreal iconSize() const { return look_.iconSize; }
    qreal boxWidth() const { return look_.box.width(); }
    qreal boxHeight() const { return look_.box.height(); }
    qreal reveal() const { return look_.reveal; }
    QColor tone() const { return orbToneColor(look_.tone); }
    QColor foreground() const { return orbForeground(state_, warning_); }
    QString accessibleName() const;
    QString accessibleDescription() const;
    bool pressed() const { return pressed_; }
    bool bouncing() const;
    qreal bounce() const { return bounce_; }
    qreal scale() const { return (pressed_ ? 0.94 : 1.0) * look_.pullScale * bounce_; }

    // A pointer went down on the orb; the tap ended on it (tapped follows); it was cancelled.
    Q_INVOKABLE void pressDown();
    Q_INVOKABLE void tapUp();
    Q_INVOKABLE void tapCancel();

    // The values QML sets while it makes the orb are its first ones, not changes: no bounce.
    void classBegin() override { complete_ = false; }
    void componentComplete() override { complete_ = true; }

    bool _shouldSpin() const;
    // Starts or stops the frame-clock spin and the idle timer for the spin in force.
    void _syncSpin();
    // One step of the idle spin at `now`.
    void _idleStep(Clock::time_point now);
    const std::optional<Clock::time_point>& _lastIdleStep() const { return lastIdleStep_; }
    bool idleTimerRunning() const { return idleTimer_.isActive(); }
    bool frameSpinRunning() const;

Q_SIGNALS:
    void statusChanged();
    void warningChanged();
    void pullChanged();
    void collapseChanged();
    void sizeChanged();
    void pillSizeChanged();
    void tickersChanged();
    void turnChanged();
    void spinChanged();
    void lookChanged();
    void scaleChanged();
    void tapped();

private:
    void relook();
    void setTurn(qreal turn);
    void _stopIdleTimer();
    void stopFrameSpin();
    bool reduceMotion() const;

    AppActivityValue& activity_;
    bool complete_ = true;
    VpnState state_ = VpnState::disconnected;
    bool warning_ = false;
    qreal pull_ = 0;
    qreal collapse_ = 0;
    OrbGeometry geometry_;
    bool tickers_ = true;
    OrbLook look_;

    qreal turn_ = 0;
    OrbSpin spin_ = OrbSpin::stopped;
    QAbstractAnimation* frameSpin_ = nullptr;  // the busy spin; its time runs from turnAtStart_
    qreal turnAtStart_ = 0;
    QTimer idleTimer_;
    std::optional<Clock::time_point> lastIdleStep_;

    QVariantAnimation* bounceCtl_ = nullptr;
    qreal bounce_ = 1;
    bool pressed_ = false;
};

}  // namespace harlix
