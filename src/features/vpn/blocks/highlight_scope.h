#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractAnimation>
#include <QQuickItem>
#include <QRectF>

#include "features/vpn/blocks/highlight_claims.h"

namespace harlix {

class HighlightAnchor;

// Runs forever on Qt Quick's animation clock, handing on the time since it started.
class HighlightTicker : public QAbstractAnimation {
    Q_OBJECT

public:
    explicit HighlightTicker(std::function<void(double)> onTick, QObject* parent = nullptr)
        : QAbstractAnimation(parent), onTick_(std::move(onTick)) {}
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int ms) override { onTick_(ms / 1000.0); }

private:
    std::function<void(double)> onTick_;
};

// A group body whose selected row (the active HighlightAnchor inside) is marked by a fill that
// slides on a spring from the row selected before. While it slides the scope draws the fill at
// `fillRect` (its own coordinates) behind its content; at rest the anchor draws its own.
class HighlightScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool sliding READ sliding NOTIFY slideChanged)
    Q_PROPERTY(QRectF fillRect READ fillRect NOTIFY slideChanged)
    Q_PROPERTY(bool fillShown READ fillShown NOTIFY slideChanged)

public:
    explicit HighlightScope(QQuickItem* parent = nullptr);
    ~HighlightScope() override;

    void claim(HighlightAnchor* anchor);
    void release(HighlightAnchor* anchor);

    bool sliding() const { return claims_.sliding(); }
    QRectF fillRect() const { return fillRect_.value_or(QRectF()); }
    bool fillShown() const { return fillRect_.has_value(); }

Q_SIGNALS:
    void slideChanged();
    void fillsChanged();  // which anchor draws its own fill may have changed
    void leaving();       // the scope is being destroyed: anchors forget it before its item goes

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    std::optional<QRectF> rectOf(HighlightClaims::Anchor anchor) const;
    void _tick(double elapsed);
    void refresh();

    HighlightClaims claims_;
    HighlightTicker* ticker_ = nullptr;  // made on the first claim that slides
    std::optional<QRectF> fillRect_;
};

}  // namespace harlix
