#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "features/speed/screen/speed_screen_state.h"
#include "features/speed/speed_state.h"

namespace harlix {

// The liquid's level for a rate on a logarithmic scale: 0 at 0, 1 at 1000 Mbit/s.
double _levelOf(double mbps);

// The speed orb's eased quantities, stepped by the frame ticker: the liquid's level and waves,
// the glow, the probe ripples, the transfer streaks and the completion ring. Each step tells the
// painter and the centre column, and nothing else.
class SpeedOrbModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(harlix::SpeedScreenState* screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(bool reduced READ reduced WRITE setReduced NOTIFY reducedChanged)
    Q_PROPERTY(int repaint READ repaint NOTIFY repaintChanged)
    // The centre column's values tell only when one of them changed, not on every frame.
    Q_PROPERTY(QString number READ number NOTIFY centreChanged)
    Q_PROPERTY(double numberValue READ numberValue NOTIFY centreChanged)
    Q_PROPERTY(QString unit READ unit NOTIFY centreChanged)
    Q_PROPERTY(QString labelKey READ labelKey NOTIFY centreChanged)
    Q_PROPERTY(QString nameKey READ nameKey NOTIFY centreChanged)
    Q_PROPERTY(bool idle READ idle NOTIFY centreChanged)
    Q_PROPERTY(bool upload READ upload NOTIFY centreChanged)
    Q_PROPERTY(bool deep READ deep NOTIFY centreChanged)
    Q_PROPERTY(double level MEMBER level NOTIFY repaintChanged)

public:
    static constexpr int kSparks = 26;

    explicit SpeedOrbModel(QObject* parent = nullptr);

    // The state shown; a phase change starts the ring on done, a latency probe adds a ripple,
    // and under reduced motion every state snaps.
    void setState(const SpeedState& state);
    const SpeedState& state() const { return state_; }

    double _target(const SpeedState& state) const;
    void snap(const SpeedState& state);
    void step(const SpeedState& state, double dt);
    // The ticker's frame: `elapsed` in seconds since it started; a gap counts at most 50 ms.
    Q_INVOKABLE void frame(double elapsed);
    // The ticker stopped (hidden, or motion off): the next frame starts afresh.
    Q_INVOKABLE void restart() { last_ = 0; }

    SpeedScreenState* screen() const { return screen_; }
    void setScreen(SpeedScreenState* screen);
    bool reduced() const { return reduced_; }
    void setReduced(bool reduced);
    int repaint() const { return repaint_; }

    // What the centre column shows. The number is the text of numberValue, which QML eases from
    // the value shown towards each new one and writes with numberText.
    QString number() const;
    double numberValue() const;  // NaN while there is none
    Q_INVOKABLE QString numberText(double value) const;
    QString unit() const;
    QString labelKey() const;
    QString nameKey() const;  // what a screen reader names the button
    bool idle() const { return state_.phase == SpeedPhase::idle; }
    bool upload() const { return state_.phase == SpeedPhase::upload; }
    // The liquid covers the centre: the texts turn white.
    bool deep() const { return level > 0.47; }
    // How many streaks the painter draws now (none outside the transfers).
    int streaks() const;

    double time = 0;
    double level = 0.1;
    double shownMbps = 0;
    double energy = 0.2;
    double activity = 0;
    double flash = 0;
    double lastMbps = 0;
    SpeedPhase phase = SpeedPhase::idle;
    std::vector<double> ripples;
    std::array<double, kSparks> sparks{};

Q_SIGNALS:
    void screenChanged();
    void reducedChanged();
    void repaintChanged();
    void centreChanged();

private:
    void _bump();
    struct Centre {
        SpeedPhase phase = SpeedPhase::idle;
        std::optional<double> value;
        bool deep = false;
        bool operator==(const Centre&) const = default;
    };
    Centre _centre() const;

    QPointer<SpeedScreenState> screen_;
    SpeedState state_;
    double last_ = 0;
    bool reduced_ = false;
    int repaint_ = 0;
    Centre centre_;
};

}  // namespace harlix
