#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

#include "core/l10n/strings.h"
#include "core/line_quality.h"
#include "core/providers/provider_container.h"
#include "features/vpn/blocks/line_note_timers.h"
#include "features/vpn/vpn_runtime.h"
#include "vpn_core/measure/speed_test.h"

namespace harlix {

// False while a tunnel is starting, up, stopping or about to come back.
bool lineMeasurable(const VpnRuntime& runtime);

// The message key of a level; empty for good.
QString lineNoteKey(LineLevel level);

// What the note is made of; the app's default takes the event loop's timers, the real
// measurement and the window's visibility from AppActivity.
struct LineNoteParts {
    std::shared_ptr<LineNoteTimers> timers;
    std::function<QCoro::Task<LineLevel>()> measure;
    bool visible = true;  // the window's visibility when the note starts
    Strings strings{QLocale()};
};

// The parts a note made by QML takes: the app's (event loop timers, the real measurement) unless
// the container in scope says otherwise. Its visibility is read from AppActivity at making.
extern ObjectProvider<const LineNoteParts> lineNotePartsProvider;

// The poor-line note's schedule and what it shows. It measures the line now and then while no
// tunnel, sweep or speed test runs and the window is on screen, and shows a bad level only once
// two measurements in a row agree on it; a good one clears the note at once. The inputs are
// handed in by the host (the app binds them to the controllers' state).
class LineNoteState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // VpnState member name ("connected"); the speed test's SpeedPhase member name ("idle").
    Q_PROPERTY(QString status READ statusName WRITE setStatusName NOTIFY inputsChanged)
    Q_PROPERTY(bool reconnecting READ reconnecting WRITE setReconnecting NOTIFY inputsChanged)
    Q_PROPERTY(bool sweepRunning READ sweepRunning WRITE setSweepRunning NOTIFY inputsChanged)
    Q_PROPERTY(QString speedPhase READ speedPhaseName WRITE setSpeedPhaseName NOTIFY inputsChanged)
    Q_PROPERTY(QString key READ key NOTIFY noteChanged)    // empty while nothing shows
    Q_PROPERTY(QString text READ text NOTIFY noteChanged)  // empty while nothing shows

public:
    static constexpr std::chrono::milliseconds kFirst{2000};
    static constexpr std::chrono::milliseconds kTrusted{60000};
    static constexpr std::chrono::milliseconds kUnconfirmed{4000};
    static constexpr std::chrono::milliseconds kNotAllowed{10000};
    static constexpr std::chrono::milliseconds kShown{1000};

    // Follows AppActivity, with the parts of the container in scope (the app's without one); made
    // by QML, it starts once its bindings are set.
    explicit LineNoteState(QObject* parent = nullptr);
    explicit LineNoteState(LineNoteParts parts, QObject* parent = nullptr);
    ~LineNoteState() override;

    // Takes the window's visibility and arms the first check for 2 s; once.
    void start();
    void classBegin() override {}
    void componentComplete() override { start(); }

    VpnState status() const { return status_; }
    void setStatus(VpnState status);
    QString statusName() const { return vpnStateName(status_); }
    void setStatusName(const QString& name);
    bool reconnecting() const { return reconnecting_; }
    void setReconnecting(bool on);
    bool sweepRunning() const { return sweepRunning_; }
    void setSweepRunning(bool on);
    SpeedPhase speedPhase() const { return speedPhase_; }
    void setSpeedPhase(SpeedPhase phase);
    QString speedPhaseName() const;
    void setSpeedPhaseName(const QString& name);
    // The window's visibility changed (or was told again).
    void setWindowVisible(bool visible);

    // The level on display: good while a tunnel is up or changing, else the trusted level.
    LineLevel showing() const;
    LineLevel trusted() const { return _shown; }
    QString key() const { return lineNoteKey(showing()); }
    QString text() const;
    bool checking() const { return _busy; }

Q_SIGNALS:
    void inputsChanged();
    void noteChanged();
    // The next check was armed for `delay` from now.
    void armed(qint64 delayMs);
    // A measurement ended; `kept` is false when it was dropped because measuring stopped being
    // allowed while it ran.
    void measured(harlix::LineLevel level, bool kept);

private:
    bool _can() const;
    void _arm(std::chrono::milliseconds delay);
    QCoro::Task<void> _check();
    void _onActivity();
    // Runs `change`, telling the listeners when what shows changed with it.
    void _changeInputs(const std::function<void()>& change);

    LineNoteParts parts_;
    VpnState status_ = VpnState::disconnected;
    bool reconnecting_ = false;
    bool sweepRunning_ = false;
    SpeedPhase speedPhase_ = SpeedPhase::idle;
    bool visible_ = true;
    QMetaObject::Connection activity_;
    bool started_ = false;

    std::unique_ptr<LineNoteTimer> _timer;
    bool _busy = false;
    bool _wasVisible = true;
    LineLevel _shown = LineLevel::good;
    LineLevel _last = LineLevel::good;
};

}  // namespace harlix
