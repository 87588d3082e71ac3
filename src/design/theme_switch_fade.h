#pragma once

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QPointer>
#include <QPropertyAnimation>
#include <QQuickItem>

namespace harlix {

// The look a change of which the cross-fade hides; compared field by field.
struct TolmarLook {
    bool dark = true;
    int accent = 0;
    bool simpleTheme = false;
    int palette = 0;
    bool operator==(const TolmarLook&) const = default;
};

// The captured old frame, drawn stretched over the live tree; takes no input.
class _FrozenFrame : public QQuickItem {
    Q_OBJECT

public:
    explicit _FrozenFrame(QQuickItem* parent);
    void setImage(QImage image);
    const QImage& image() const { return image_; }

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    QImage image_;
    bool imageChanged_ = false;
};

// Hides a change of look: it freezes the last frame, lays it over the new one and fades it
// out over Motion::d(280 ms), and makes every token reader below it read again. The root sets
// the four parts of the look; parts changed in one turn of the event loop count as one change.
class ThemeSwitchFade : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY lookChanged)
    Q_PROPERTY(int accent READ accent WRITE setAccent NOTIFY lookChanged)
    Q_PROPERTY(bool simpleTheme READ simpleTheme WRITE setSimpleTheme NOTIFY lookChanged)
    Q_PROPERTY(int palette READ palette WRITE setPalette NOTIFY lookChanged)
    Q_PROPERTY(bool fading READ fading NOTIFY fadingChanged)
    Q_PROPERTY(qreal snapshotOpacity READ snapshotOpacity NOTIFY fadingChanged)

public:
    explicit ThemeSwitchFade(QQuickItem* parent = nullptr);
    ~ThemeSwitchFade() override;

    bool dark() const { return next_.dark; }
    void setDark(bool v);
    int accent() const { return next_.accent; }
    void setAccent(int v);
    bool simpleTheme() const { return next_.simpleTheme; }
    void setSimpleTheme(bool v);
    int palette() const { return next_.palette; }
    void setPalette(int v);

    bool fading() const { return frame_->isVisible(); }
    qreal snapshotOpacity() const { return frame_->isVisible() ? frame_->opacity() : 0; }
    // The frozen frame while fading (for tests and the benchmark).
    Q_INVOKABLE QImage snapshot() const { return frame_->image(); }

Q_SIGNALS:
    void lookChanged();
    void fadingChanged();
    // After each applied change of look, with whether a cross-fade started.
    void lookApplied(bool crossFading);

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void scheduleLookCheck();
    void applyLook();
    bool _takeSnapshot();
    void _dropSnapshot();

    TolmarLook next_;
    TolmarLook applied_;
    bool complete_ = false;
    bool checkQueued_ = false;
    _FrozenFrame* frame_;
    QPropertyAnimation* fade_;
};

}  // namespace harlix
