/*
 * Collects writes to the look in `next_`, and one queued check per event loop turn compares it
 * with `applied_`. When they differ, the window is grabbed with the old look, the token readers
 * are refreshed, and the grabbed picture fades out above them. The picture is dropped when the
 * fade ends, and its image is released after a further frame.
 */
#include "design/theme_switch_fade.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include "design/motion.h"
#include "design/theme_transitions.h"
#include "design/tolmar_tokens.h"

namespace harlix {

_FrozenFrame::_FrozenFrame(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    setVisible(false);
    // Above every child of the fade, whatever z they give themselves.
    setZ(1e9);
}

void _FrozenFrame::setImage(QImage image) {
    image_ = std::move(image);
    imageChanged_ = true;
    update();
}

QSGNode* _FrozenFrame::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    if (image_.isNull()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        // The node frees its texture when it is deleted or given another one.
        node->setOwnsTexture(true);
        // A new node has no texture, so the image is uploaded even if it was sent to an earlier
        // node.
        imageChanged_ = true;
    }
    if (imageChanged_) {
        node->setTexture(window()->createTextureFromImage(image_));
        imageChanged_ = false;
    }
    node->setRect(boundingRect());
    node->setFiltering(QSGTexture::Linear);
    return node;
}

ThemeSwitchFade::ThemeSwitchFade(QQuickItem* parent)
    : QQuickItem(parent),
      frame_(new _FrozenFrame(this)),
      fade_(new QPropertyAnimation(frame_, "opacity", this)) {
    fade_->setStartValue(1.0);
    fade_->setEndValue(0.0);
    fade_->setEasingCurve(cubicEaseInOut());
    // Stopping the animation midway emits no `finished`, so a restarted fade doesn't drop its new
    // snapshot.
    connect(fade_, &QPropertyAnimation::finished, this, &ThemeSwitchFade::_dropSnapshot);
    connect(frame_, &QQuickItem::opacityChanged, this, &ThemeSwitchFade::fadingChanged);
}

ThemeSwitchFade::~ThemeSwitchFade() { fade_->stop(); }

void ThemeSwitchFade::setDark(bool v) {
    if (next_.dark == v) return;
    next_.dark = v;
    scheduleLookCheck();
}

void ThemeSwitchFade::setAccent(int v) {
    if (next_.accent == v) return;
    next_.accent = v;
    scheduleLookCheck();
}

void ThemeSwitchFade::setSimpleTheme(bool v) {
    if (next_.simpleTheme == v) return;
    next_.simpleTheme = v;
    scheduleLookCheck();
}

void ThemeSwitchFade::setPalette(int v) {
    if (next_.palette == v) return;
    next_.palette = v;
    scheduleLookCheck();
}

void ThemeSwitchFade::componentComplete() {
    QQuickItem::componentComplete();
    // The values set during creation become the starting look without a fade; until then the
    // setters only signal.
    applied_ = next_;
    complete_ = true;
}

void ThemeSwitchFade::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    frame_->setSize(newGeometry.size());
}

void ThemeSwitchFade::scheduleLookCheck() {
    Q_EMIT lookChanged();
    if (!complete_ || checkQueued_) return;
    // Checked once the root has written every part: the items still show the old look until
    // the check refreshes them, so the frame grabbed then is the old one.
    checkQueued_ = true;
    QMetaObject::invokeMethod(this, &ThemeSwitchFade::applyLook, Qt::QueuedConnection);
}

void ThemeSwitchFade::applyLook() {
    // Cleared first, so a change made while this one is applied queues another check.
    checkQueued_ = false;
    // Changes that cancel out, such as dark to light and back in one turn, end here.
    if (next_ == applied_) return;
    applied_ = next_;
    const bool crossFading = _takeSnapshot();
    TolmarTokens::_refreshTokenReaders(this);
    Q_EMIT lookApplied(crossFading);
}

bool ThemeSwitchFade::_takeSnapshot() {
    const auto duration = Motion::d(std::chrono::milliseconds(280));
    if (duration.count() == 0) return false;
    QQuickWindow* w = window();
    if (!w || !isVisible() || width() <= 0 || height() <= 0) return false;
    // The fading frame lies outside what is captured.
    const bool wasFading = frame_->isVisible();
    frame_->setVisible(false);
    QImage grabbed = w->grabWindow();
    if (grabbed.isNull()) {
        frame_->setVisible(wasFading);
        return false;
    }
    const qreal dpr =
        grabbed.devicePixelRatio() > 0 ? grabbed.devicePixelRatio() : w->effectiveDevicePixelRatio();
    // The grab is in device pixels: an item at (10, 20) of 300 x 200 with a ratio of 2 gives (20,
    // 40) and 600 x 400. Fractions are rounded outward.
    const QRect area = QRectF(mapRectToScene(boundingRect()).topLeft() * dpr, size() * dpr).toAlignedRect();
    QImage old = area == grabbed.rect() ? std::move(grabbed) : grabbed.copy(area);
    fade_->stop();
    frame_->setImage(std::move(old));
    frame_->setOpacity(1.0);
    frame_->setVisible(true);
    fade_->setDuration(static_cast<int>(duration.count()));
    fade_->start();
    Q_EMIT fadingChanged();
    return true;
}

void ThemeSwitchFade::_dropSnapshot() {
    if (!frame_->isVisible()) return;
    frame_->setVisible(false);
    Q_EMIT fadingChanged();
    QQuickWindow* w = window();
    if (!w) {
        frame_->setImage({});
        return;
    }
    // Freed once the frame that no longer shows it has been drawn.
    QPointer<_FrozenFrame> frame = frame_;
    auto* once = new QObject(this);
    // With `once` as context, the handler runs in the GUI thread even if the render thread emits
    // the signal.
    connect(w, &QQuickWindow::frameSwapped, once, [frame, once] {
        // A new fade may have begun meanwhile, and its image must stay.
        if (frame && !frame->isVisible()) frame->setImage({});
        once->deleteLater();
    });
    // Requests a frame, since an idle window might not swap one.
    w->update();
}

}  // namespace harlix
