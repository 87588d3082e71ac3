#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>

#include <vector>

#include "features/speed/screen/speed_screen_state.h"

class QPainter;

namespace harlix {

struct TraceColors {
    QColor down;
    QColor up;
    QColor baseline;
    QColor label;
    bool operator==(const TraceColors&) const = default;
};
TraceColors traceColorsNow();

// Where the trace's points fall in a box of w × h: the download samples first, then the upload
// ones, one x step per sample of the whole list, scaled for `capacity`.
struct TraceGeometry {
    double baselineY = 0;
    double peak = 1;
    std::vector<QPointF> down;
    std::vector<QPointF> up;
    bool liveOnUpload = false;  // which series holds the newest sample
};
TraceGeometry traceGeometry(const std::vector<SpeedSample>& samples, int capacity, double w, double h);

void paintTrace(QPainter& painter, QSizeF size, const std::vector<SpeedSample>& samples, int capacity,
                const TraceColors& colors);

// The live trace of the rates; repaints when the screen's samples change while it is shown.
class TracePainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(harlix::SpeedScreenState* screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(int paints READ paints)  // counted for the benchmarks

public:
    explicit TracePainter(QQuickItem* parent = nullptr);

    SpeedScreenState* screen() const { return screen_; }
    void setScreen(SpeedScreenState* screen);
    int paints() const { return paints_; }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void screenChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    QPointer<SpeedScreenState> screen_;
    std::vector<SpeedSample> samples_;
    int paints_ = 0;
};

}  // namespace harlix
