/*
 * Owns a QWindow, passes commands on to it and turns its activation, state and close events into
 * signals of its own. The constructor hooks up the event filter and connections, and destroy()
 * undoes them before deleting the window. Without a window, commands do nothing and queries answer
 * false or an empty size.
 */
#include "platform/desktop_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace harlix {

DesktopWindow::DesktopWindow(std::unique_ptr<QWindow> window) : window_(std::move(window)) { _watch(); }

DesktopWindow::~DesktopWindow() { destroy(); }

void DesktopWindow::_watch() {
    if (!window_) return;
    window_->installEventFilter(this);
    // activeChanged carries no value, so the current state is read from the window.
    connect(window_.get(), &QWindow::activeChanged, this, [this] {
        if (!window_) return;
        if (window_->isActive()) {
            Q_EMIT focusGained();
        } else {
            Q_EMIT focusLost();
        }
    });
    connect(window_.get(), &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
        const bool nowMinimised = state == Qt::WindowMinimized;
        // The signal also fires for changes such as normal to maximised; only entering or leaving
        // the minimised state is passed on. Minimised to maximised counts as restored.
        if (nowMinimised == wasMinimised_) return;
        wasMinimised_ = nowMinimised;
        if (nowMinimised) {
            Q_EMIT minimised();
        } else {
            Q_EMIT restored();
        }
    });
}

bool DesktopWindow::eventFilter(QObject* watched, QEvent* event) {
    if (window_ && watched == window_.get() && event->type() == QEvent::Close && preventClose_) {
        event->ignore();
        // Queued: whoever answers may hide or destroy the window, which must not happen inside
        // its own close event.
        QMetaObject::invokeMethod(this, &DesktopWindow::closeRequested, Qt::QueuedConnection);
        // Stops the event here, so the window does not act on the close; with preventClose_ off it
        // takes its normal course.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void DesktopWindow::setTitle(const QString& title) {
    if (window_) window_->setTitle(title);
}

void DesktopWindow::setMinimumSize(QSize size) {
    if (window_) window_->setMinimumSize(size);
}

void DesktopWindow::resizeCentred(QSize size) {
    if (!window_) return;
    window_->resize(size);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    if (area.isEmpty()) area = screen->geometry();
    const QMargins frame = window_->frameMargins();
    // Centres the window with its frame: 800x600 with a 30-pixel title bar is 800x630 outside, so
    // in a 1920x1040 area at the origin the frame goes to (560, 205).
    const QSize outer = size.grownBy(frame);
    window_->setFramePosition(QPoint(area.x() + (area.width() - outer.width()) / 2,
                                     area.y() + (area.height() - outer.height()) / 2));
}

void DesktopWindow::show() {
    if (!window_) return;
    // Clears only the minimised bit, so a maximised or full-screen window comes back as it was.
    if (window_->windowStates() & Qt::WindowMinimized)
        window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
    window_->setVisible(true);
    window_->raise();
    window_->requestActivate();
}

void DesktopWindow::hide() {
    if (window_) window_->setVisible(false);
}

void DesktopWindow::minimise() {
    if (window_) window_->showMinimized();
}

// Unlike show(), this neither raises the window nor asks for focus.
void DesktopWindow::restore() {
    if (!window_) return;
    window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
    window_->setVisible(true);
}

void DesktopWindow::leaveFullScreen() {
    if (window_ && isFullScreen()) window_->setWindowStates(window_->windowStates() & ~Qt::WindowFullScreen);
}

void DesktopWindow::unMaximise() {
    if (window_ && isMaximised()) window_->setWindowStates(window_->windowStates() & ~Qt::WindowMaximized);
}

bool DesktopWindow::isVisible() const { return window_ && window_->isVisible(); }
bool DesktopWindow::isMinimised() const { return window_ && (window_->windowStates() & Qt::WindowMinimized); }
bool DesktopWindow::isFullScreen() const {
    return window_ && (window_->windowStates() & Qt::WindowFullScreen);
}
bool DesktopWindow::isMaximised() const { return window_ && (window_->windowStates() & Qt::WindowMaximized); }
bool DesktopWindow::isActive() const { return window_ && window_->isActive(); }
QSize DesktopWindow::size() const { return window_ ? window_->size() : QSize(); }

void DesktopWindow::destroy() {
    if (!window_) return;
    // Unhooked first, so that events and signals during the window's destruction do not come back
    // to this object. A repeated call, such as the destructor's after an explicit destroy(),
    // returns above.
    window_->removeEventFilter(this);
    disconnect(window_.get(), nullptr, this, nullptr);
    window_.reset();
}

}  // namespace harlix
