#pragma once

#include <QtQml/qqmlregistration.h>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <optional>

namespace harlix {

// The floating tab bar's selector: where it sits (a fractional tab position while it moves), how
// a finger's x maps to a position, and the spring that brings it to rest.
class FloatingNavModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY changed)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY changed)
    Q_PROPERTY(bool rtl READ rtl WRITE setRtl NOTIFY changed)
    Q_PROPERTY(qreal screenWidth READ screenWidth WRITE setScreenWidth NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)
    Q_PROPERTY(qreal slotW READ slotW NOTIFY changed)
    Q_PROPERTY(qreal barW READ barW NOTIFY changed)
    Q_PROPERTY(qreal pos READ pos NOTIFY posChanged)
    Q_PROPERTY(qreal capsuleX READ capsuleX NOTIFY posChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY posChanged)
    Q_PROPERTY(bool moving READ moving NOTIFY posChanged)

public:
    // Mass 1, stiffness 420, critically damped.
    static constexpr double kStiffness = 420;
    static double springOmega();
    struct SpringPoint {
        double x = 0;
        double v = 0;
    };
    // The spring's position and velocity t seconds after leaving `from` at `velocity` for `to`.
    static SpringPoint springAt(double from, double velocity, double to, double t);
    // The slot width: 96, or less when n slots of it would not fit the screen less 40.
    static double slotWidthFor(double screenWidth, int n);
    // The selector position under x (from the bar's left edge), mirrored in right-to-left text.
    static double logicalAt(double x, double slotW, int n, bool rtl);
    // Where a drag released at `pos` goes: the nearest tab; none when that is `index` (spring back).
    static std::optional<int> releaseTarget(double pos, int n, int index);

    explicit FloatingNavModel(QObject* parent = nullptr);

    int count() const { return count_; }
    void setCount(int n);
    int index() const { return index_; }
    void setIndex(int i);
    bool rtl() const { return rtl_; }
    void setRtl(bool rtl);
    qreal screenWidth() const { return screenWidth_; }
    void setScreenWidth(qreal w);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool on);
    qreal slotW() const { return slotWidthFor(screenWidth_, count_); }
    qreal barW() const { return count_ * slotW(); }
    qreal pos() const { return pos_; }
    qreal capsuleX() const { return (rtl_ ? count_ - 1 - pos_ : pos_) * slotW(); }
    bool dragging() const { return dragging_; }
    bool moving() const { return timer_.isActive(); }

    // How strongly item i is drawn: 1 under the selector, falling to 0 one slot away.
    Q_INVOKABLE qreal emphasis(int i) const;
    // A tap released at x: asks for the nearest tab.
    Q_INVOKABLE void tapAt(qreal x);
    Q_INVOKABLE void dragTo(qreal x);
    Q_INVOKABLE void release();
    // Springs (or jumps, under reduced motion) to `index`.
    Q_INVOKABLE void settle();
    // Ends a running spring at its target: for tools that report the resting state.
    void finishMotion();

Q_SIGNALS:
    void changed();
    void posChanged();
    // The user chose the tab at this position.
    void chosen(int position);

private:
    void tick();
    void setPos(double p);

    int count_ = 3;
    int index_ = 0;
    bool rtl_ = false;
    qreal screenWidth_ = 360;
    bool reduceMotion_ = false;
    double pos_ = 0;
    bool dragging_ = false;
    double velocity_ = 0;
    double springFrom_ = 0;
    double springVelocity_ = 0;
    double springTo_ = 0;
    QElapsedTimer clock_;
    QTimer timer_;
};

}  // namespace harlix
