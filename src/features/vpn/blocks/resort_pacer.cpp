#include "features/vpn/blocks/resort_pacer.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace harlix {

ResortPacer::ResortPacer(QQuickItem* list, std::function<void()> apply, QObject* parent)
    : ResortPacer([at = QPointer<QQuickItem>(list)] { return at.data(); }, std::move(apply), parent) {}

ResortPacer::ResortPacer(std::function<QQuickItem*()> list, std::function<void()> apply, QObject* parent)
    : QObject(parent), list_(std::move(list)), apply_(std::move(apply)) {
    fallback_.setSingleShot(true);
    fallback_.setInterval(frameWait);
    connect(&fallback_, &QTimer::timeout, this, &ResortPacer::_apply);
}

QQuickWindow* ResortPacer::_showingWindow() const {
    QQuickItem* item = list_();
    QQuickWindow* window = item ? item->window() : nullptr;
    return window && window->isVisible() && window->isExposed() ? window : nullptr;
}

void ResortPacer::request() {
    if (waiting_) return;
    QQuickWindow* window = _showingWindow();
    if (!window) {
        _apply();
        return;
    }
    waiting_ = true;
    // Queued: the threaded loop signals from its render thread, and the basic loop's frame is
    // fully done once control is back in the event loop.
    swapped_ = connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            if (waiting_) _apply();  // the wait may have run out while this call was queued
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    fallback_.start();
    window->update();  // a still window makes no frame of its own
}

void ResortPacer::_apply() {
    disconnect(swapped_);
    swapped_ = {};
    fallback_.stop();
    waiting_ = false;
    ++applied_;
    apply_();
    // The layout now, in this idle time, rather than in the next frame's polish pass.
    if (QQuickItem* item = list_()) item->ensurePolished();
}

}  // namespace harlix
