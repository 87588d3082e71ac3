#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class QWindow;

namespace harlix {

// The app's main window as the desktop sees it: shown, hidden, minimised or restored, sized and
// centred on the primary screen, and its close button held back while prevent-close is on. The
// window's own events come out as signals; maximise, move, resize and the rest are not reported.
// The header stays free of Qt's GUI classes so that the rules above it need only Qt Core.
class DesktopWindow final : public QObject {
    Q_OBJECT
public:
    // Takes the window (the app's QQuickView); it lives until destroy() or this object's end.
    explicit DesktopWindow(std::unique_ptr<QWindow> window);
    ~DesktopWindow() override;

    // None after destroy().
    QWindow* window() const { return window_.get(); }

    void setTitle(const QString& title);
    void setMinimumSize(QSize size);
    // Resizes the window and centres it on the primary screen's available area.
    void resizeCentred(QSize size);

    void show();  // shows (restoring a minimised window), raises and asks for the focus
    void hide();
    void minimise();
    void restore();  // out of the minimised state, shown
    void leaveFullScreen();
    void unMaximise();

    bool isVisible() const;
    bool isMinimised() const;
    bool isFullScreen() const;
    bool isMaximised() const;
    bool isActive() const;
    QSize size() const;

    // While on, a close request (the title bar's button, WM_DELETE_WINDOW, QWindow::close) leaves
    // the window open and only raises closeRequested.
    void setPreventClose(bool on) { preventClose_ = on; }
    bool preventClose() const { return preventClose_; }

    // Deletes the window; every call above then does nothing.
    void destroy();

Q_SIGNALS:
    void closeRequested();
    void focusGained();
    void focusLost();
    void minimised();
    void restored();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _watch();

    std::unique_ptr<QWindow> window_;
    bool preventClose_ = false;
    bool wasMinimised_ = false;
};

}  // namespace harlix
