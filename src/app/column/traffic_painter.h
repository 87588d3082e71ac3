#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>

#include <memory>

#include "app/column/control_column_state.h"
#include "app/column/traffic_chart.h"

class QPainter;

namespace harlix {

struct TrafficColors {
    QColor down;
    QColor up;
    QColor baseline;
    bool operator==(const TrafficColors&) const = default;
};

// The look in force: download in the success tone, upload in the accent's light colour.
TrafficColors trafficColorsNow();

// Draws the chart of the smoothed samples into a box of `size` at the painter's origin.
void paintTrafficChart(QPainter& painter, QSizeF size, const TrafficSeries& smoothed,
                       const TrafficColors& colors);

// The traffic chart: repaints on every list the column publishes and on a change of look.
class TrafficPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(harlix::ControlColumnState* column READ column WRITE setColumn NOTIFY columnChanged)
    Q_PROPERTY(int paints READ paints)  // counted for the benchmarks

public:
    explicit TrafficPainter(QQuickItem* parent = nullptr);

    ControlColumnState* column() const { return column_; }
    void setColumn(ControlColumnState* column);
    int paints() const { return paints_; }
    // A list of its own, for a view without a column.
    void setSamples(std::shared_ptr<const TrafficSeries> samples);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void columnChanged();

private:
    void _take();

    QPointer<ControlColumnState> column_;
    TrafficSeries smoothed_;
    TrafficColors colors_;
    int paints_ = 0;
};

}  // namespace harlix
