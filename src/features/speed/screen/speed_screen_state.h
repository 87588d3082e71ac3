#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/l10n/strings.h"
#include "core/state/notifier.h"
#include "features/speed/screen/speed_history.h"
#include "features/speed/screen/speed_views.h"
#include "features/speed/speed_policy.h"
#include "features/speed/speed_state.h"
#include "features/vpn/blocks/line_note_timers.h"
#include "features/vpn/vpn_runtime.h"

namespace harlix {

// One point of the trace: the live rate and whether the upload was running.
struct SpeedSample {
    bool upload = false;
    double mbps = 0;
    bool operator==(const SpeedSample&) const = default;
};

// The controller and the rest the screen reads and calls, handed in.
struct SpeedScreenParts {
    std::shared_ptr<Notifier<SpeedState>> speed;
    std::shared_ptr<Notifier<VpnRuntime>> vpn;
    std::function<SpeedTestMode()> mode;
    std::function<bool()> sweepBusy;
    std::function<QCoro::Task<void>()> start;
    std::function<void()> cancel;
    std::function<QCoro::Task<void>()> acceptNote;
    std::shared_ptr<LineNoteTimers> timers;  // the sweep poll runs on it
    std::function<Strings()> strings;
    std::function<QDateTime()> now;
};

// The orb's action.
enum class SpeedOrbAction { none, start, cancel };

// The speed screen's state: what blocks a test, which way the test goes, what the orb does, the
// consent note before the first test, the trace's samples, the sweep poll while shown, and the
// texts of the blocks under the orb.
class SpeedScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen's host")
    Q_PROPERTY(int phase READ phaseIndex NOTIFY speedChanged)
    Q_PROPERTY(bool running READ running NOTIFY speedChanged)
    Q_PROPERTY(bool orbEnabled READ orbEnabled NOTIFY speedChanged)
    Q_PROPERTY(bool noteOpen READ noteOpen NOTIFY noteChanged)
    Q_PROPERTY(bool routeDirect READ routeDirect NOTIFY speedChanged)
    Q_PROPERTY(QString routeText READ routeText NOTIFY speedChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY speedChanged)
    Q_PROPERTY(QString message READ messageText NOTIFY speedChanged)
    Q_PROPERTY(bool messageIsError READ messageIsError NOTIFY speedChanged)
    Q_PROPERTY(bool tickers READ tickers WRITE setTickers NOTIFY tickersChanged)
    Q_PROPERTY(int sampleCount READ sampleCount NOTIFY samplesChanged)
    Q_PROPERTY(bool traceShown READ traceShown NOTIFY samplesChanged)
    // The blocks under the orb tell only when what they show changed: each new list re-creates
    // the rows of its card.
    Q_PROPERTY(QVariantMap stabilityLine READ stabilityLineView NOTIFY stabilityChanged)
    Q_PROPERTY(QVariantList steps READ stepsView NOTIFY stepsChanged)
    Q_PROPERTY(QVariantList verdictRows READ verdictView NOTIFY verdictChanged)
    Q_PROPERTY(QVariantList historyRows READ historyView NOTIFY historyChanged)

public:
    static constexpr std::chrono::milliseconds kPollPeriod{400};
    static constexpr int kTraceCapacity = 75;

    explicit SpeedScreenState(SpeedScreenParts parts, QObject* parent = nullptr);
    ~SpeedScreenState() override;

    // Inputs.
    Q_INVOKABLE void tap();
    // The note's answer: true "Got it", false "Cancel", none a tap outside.
    void answerNote(std::optional<bool> answer);
    Q_INVOKABLE void noteOk() { answerNote(true); }
    Q_INVOKABLE void noteCancel() { answerNote(false); }
    Q_INVOKABLE void noteOutside() { answerNote(std::nullopt); }
    bool tickers() const { return tickers_; }
    void setTickers(bool on);
    // Something read on every build changed outside the two notifiers (the test mode).
    void refresh();

    // Outputs.
    const SpeedState& speed() const { return *speed_; }
    const VpnRuntime& runtime() const { return *runtime_; }
    SpeedPhase phase() const { return speed_->phase; }
    int phaseIndex() const { return static_cast<int>(phase()); }
    bool running() const;
    std::optional<QString> blockerKey() const;
    SpeedOrbAction orbAction() const;
    bool orbEnabled() const { return orbAction() != SpeedOrbAction::none; }
    bool noteOpen() const { return noteOpen_; }
    bool routeDirect() const;
    std::optional<QString> routeServer() const;
    QString routeKey() const;
    QString routeText() const;
    QString hint() const;  // "speedTapStop" while running
    std::optional<QString> messageKey() const;
    QString messageText() const;
    bool messageIsError() const;
    const std::vector<SpeedSample>& samples() const { return samples_; }
    int sampleCount() const { return static_cast<int>(samples_.size()); }
    bool traceShown() const { return samples_.size() >= 2; }
    bool verdictMode() const { return parts_.mode && parts_.mode() == SpeedTestMode::full; }
    std::optional<SpeedStabilityLine> stability() const;
    std::optional<std::vector<SpeedVerdict::Row>> verdict() const;
    std::vector<SpeedHistoryRow> history() const;
    bool pollRunning() const { return poll_ != nullptr; }
    Q_INVOKABLE QString text(const QString& key) const { return parts_.strings().t(key); }
    QVariantMap stabilityLineView() const { return stabilityView_; }
    QVariantList stepsView() const { return stepsView_; }
    QVariantList verdictView() const { return verdictView_; }
    QVariantList historyView() const { return historyView_; }
    bool sweepBusySeen() const { return sweepBusy_; }

Q_SIGNALS:
    void speedChanged();
    void samplesChanged();
    void noteChanged();
    void tickersChanged();
    void stabilityChanged();
    void stepsChanged();
    void verdictChanged();
    void historyChanged();

private:
    void _onSpeed();
    void _armPoll();
    void _poll();
    QCoro::Task<void> _acceptAndStart();
    // After any change: the blocks' views made again, each told only when it differs.
    void _changed();
    QVariantMap _stabilityView() const;
    QVariantList _stepsView() const;
    QVariantList _verdictView() const;
    QVariantList _historyView() const;

    SpeedScreenParts parts_;
    std::shared_ptr<const SpeedState> speed_;
    std::shared_ptr<const VpnRuntime> runtime_;
    std::vector<SpeedSample> samples_;
    bool sweepBusy_ = false;
    bool tickers_ = false;
    bool noteOpen_ = false;
    std::unique_ptr<LineNoteTimer> poll_;
    std::unique_ptr<LineNoteTimer> spentPoll_;
    QVariantMap stabilityView_;
    QVariantList stepsView_;
    QVariantList verdictView_;
    QVariantList historyView_;
};

}  // namespace harlix
