#pragma once

#include "features/vpn/blocks/tab_strip_geometry.h"

#include <QtQml/qqmlregistration.h>
#include <QFont>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <optional>
#include <vector>

namespace harlix {

// What the pill strip draws, worked out from its labels, lead widths and the pager's value: the
// measured pills, the capsule between them, the mirrored places and the scroll that centres a
// pill. It measures again only when the labels, the lead widths or the font change.
class TolmarTabStripState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList labels READ labels WRITE setLabels NOTIFY inputsChanged)
    // Per position a number or null; shorter than the labels means no lead for the rest.
    Q_PROPERTY(QVariantList leadWidths READ leadWidths WRITE setLeadWidths NOTIFY inputsChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY inputsChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY inputsChanged)
    Q_PROPERTY(bool boldText READ boldText WRITE setBoldText NOTIFY inputsChanged)
    Q_PROPERTY(double windowWidth READ windowWidth WRITE setWindowWidth NOTIFY inputsChanged)
    Q_PROPERTY(bool rtl READ rtl WRITE setRtl NOTIFY inputsChanged)
    // The pager's continuous position and its settled index.
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY valueChanged)
    Q_PROPERTY(bool measured READ measured NOTIFY layoutChanged)
    Q_PROPERTY(double content READ content NOTIFY layoutChanged)
    Q_PROPERTY(int measures READ measures NOTIFY layoutChanged)
    Q_PROPERTY(double capsuleX READ capsuleX NOTIFY valueChanged)
    Q_PROPERTY(double capsuleWidth READ capsuleWidth NOTIFY valueChanged)
    // The pill the strip keeps in view while the value moves.
    Q_PROPERTY(int shownIndex READ shownIndex NOTIFY valueChanged)
    // The strip's own width, and the stops of the mask that fades its ends.
    Q_PROPERTY(double stripWidth READ stripWidth WRITE setStripWidth NOTIFY stripWidthChanged)
    Q_PROPERTY(QList<double> fadeStops READ fadeStops NOTIFY stripWidthChanged)
    Q_PROPERTY(bool fades READ fades NOTIFY stripWidthChanged)

public:
    explicit TolmarTabStripState(QObject* parent = nullptr);

    QStringList labels() const { return labels_; }
    void setLabels(const QStringList& labels);
    QVariantList leadWidths() const;
    void setLeadWidths(const QVariantList& widths);
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    double textScale() const { return textScale_; }
    void setTextScale(double scale);
    bool boldText() const { return boldText_; }
    void setBoldText(bool bold);
    double windowWidth() const { return windowWidth_; }
    void setWindowWidth(double width);
    bool rtl() const { return rtl_; }
    void setRtl(bool rtl);
    double value() const { return value_; }
    void setValue(double v);
    int index() const { return index_; }
    void setIndex(int index);

    // Blank until the widths match the labels.
    bool measured() const { return measured_ && int(layout_.widths.size()) == labels_.size(); }
    double content() const { return layout_.content; }
    int measures() const { return measures_; }
    const TabStripLayout& layout() const { return layout_; }
    double capsuleX() const;
    double capsuleWidth() const;
    int shownIndex() const { return shownIndex_; }
    double stripWidth() const { return stripWidth_; }
    void setStripWidth(double width);
    QList<double> fadeStops() const;
    // Without a fade the mask would change nothing: the strip is then drawn without one.
    bool fades() const { return TabStripGeometry::fadeFraction(stripWidth_) > 0; }

    // Pill k's mirrored place, its width and how far its label is from secondary to primary.
    Q_INVOKABLE double pillX(int k) const;
    Q_INVOKABLE double pillWidth(int k) const;
    Q_INVOKABLE double labelT(int k) const { return TabStripGeometry::labelT(value_, k); }
    // The scroll offset that centres the shown pill in a viewport; -1 for none. In the strip's
    // physical coordinates, so mirrored in right-to-left text.
    Q_INVOKABLE double scrollTarget(double viewport) const;
    // A tap on pill k: true when it reselects the shown page.
    Q_INVOKABLE bool reselects(int k, bool indexChanging) const {
        return TabStripGeometry::reselects(k, index_, indexChanging, value_);
    }

Q_SIGNALS:
    void inputsChanged();
    void layoutChanged();
    void valueChanged();
    void stripWidthChanged();

private:
    void _measure();
    void _follow();

    QStringList labels_;
    std::vector<std::optional<double>> leads_;
    QFont font_;
    double textScale_ = 1;
    bool boldText_ = false;
    double windowWidth_ = 0;
    double stripWidth_ = 0;
    bool rtl_ = false;
    double value_ = 0;
    int index_ = 0;
    bool measured_ = false;
    int measures_ = 0;
    int shownIndex_ = 0;
    TabStripLayout layout_;
};

}  // namespace harlix
