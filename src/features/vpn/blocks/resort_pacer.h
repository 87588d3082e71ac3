#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QQuickItem;
class QQuickWindow;

namespace harlix {

// Brings a list's new order in just after a frame is out, instead of whenever it came: the model's
// moves and the list's layout of them then run together in the idle time before the next frame,
// rather than delaying the frame about to start and leaving their layout to the one after.
// Requests before that make one apply, which brings in the latest order; the order itself is the
// same, only its moment changes. With no window showing the list, it applies at once.
class ResortPacer : public QObject {
    Q_OBJECT

public:
    // `apply` moves the model's rows to the order wanted now; `list` is laid out right after it.
    ResortPacer(QQuickItem* list, std::function<void()> apply, QObject* parent = nullptr);
    // Over whichever item `list` names at each request (none: no window shows it).
    ResortPacer(std::function<QQuickItem*()> list, std::function<void()> apply, QObject* parent = nullptr);

    void request();
    bool pending() const { return waiting_; }
    // Whether a request now waits for a frame: a window shows the list.
    bool paces() const { return _showingWindow() != nullptr; }
    // The applies so far.
    int applied() const { return applied_; }

    // How long a request waits for a frame that does not come (a covered window).
    static constexpr std::chrono::milliseconds frameWait{100};

private:
    void _apply();
    QQuickWindow* _showingWindow() const;

    std::function<QQuickItem*()> list_;
    std::function<void()> apply_;
    QTimer fallback_;
    QMetaObject::Connection swapped_;
    bool waiting_ = false;
    int applied_ = 0;
};

}  // namespace harlix
