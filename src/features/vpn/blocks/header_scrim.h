#pragma once

#include <QtQml/qqmlregistration.h>
#include <QQuickPaintedItem>

#include <memory>
#include <optional>
#include <vector>

namespace harlix {

class AuroraBackgroundItem;

// The cover's mask, top to bottom: white at alpha `cover` down to the header's height, then a
// fade to transparent over the 26 below it.
struct HeaderScrimStops {
    static constexpr double kFade = 26;

    struct Stop {
        double at;     // 0..1 of the scrim's height
        double alpha;  // of white
        bool operator==(const Stop&) const = default;
    };
    double cover = 0;  // the eased progress
    double total = 0;  // the scrim's height: the header's plus the fade
    std::vector<Stop> stops;

    // None when nothing is drawn: an eased progress of at most 0.01, or no height.
    static std::optional<HeaderScrimStops> of(double height, double progress);
    // The ease-out curve (0, 0, 0.58, 1) the progress is read through.
    static double easeOut(double t);
};

// Hides list content that scrolls under the collapsed portrait header: a copy of the app
// background, laid out at the window's size and painted at the window's origin so that it lines
// up with the real one, masked by the stops. Takes no pointer events.
class HeaderScrim : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(HeaderScrimItem)
    Q_PROPERTY(qreal coverHeight READ coverHeight WRITE setCoverHeight NOTIFY changed)
    Q_PROPERTY(qreal progress READ progress WRITE setProgress NOTIFY changed)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(bool simple READ simple WRITE setSimple NOTIFY changed)
    Q_PROPERTY(bool drawing READ drawing NOTIFY changed)  // false while the scrim is an empty box

public:
    explicit HeaderScrim(QQuickItem* parent = nullptr);
    ~HeaderScrim() override;

    qreal coverHeight() const { return coverHeight_; }
    void setCoverHeight(qreal h);
    qreal progress() const { return progress_; }
    void setProgress(qreal p);
    bool dark() const { return dark_; }
    void setDark(bool on);
    bool simple() const { return simple_; }
    void setSimple(bool on);
    bool drawing() const { return HeaderScrimStops::of(coverHeight_, progress_).has_value(); }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;

private:
    void update_();

    qreal coverHeight_ = 0;
    qreal progress_ = 0;
    bool dark_ = true;
    bool simple_ = false;
    std::unique_ptr<AuroraBackgroundItem> background_;  // never shown: painted through
    QMetaObject::Connection windowWidth_, windowHeight_;
};

}  // namespace harlix
