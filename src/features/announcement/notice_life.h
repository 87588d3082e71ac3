#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

namespace harlix {

// Whether the screen that shows the start-up notices is still there. It ends once, when the
// screen goes; every wait of the queue then completes instead of holding its coroutine forever.
class NoticeLife final : public QObject {
    Q_OBJECT
public:
    NoticeLife();

    bool ended() const { return ended_; }
    bool alive() const { return !ended_; }
    void end();

    // The one calm poll: starting it again cancels the poll before.
    void startPolling(std::chrono::milliseconds every);
    void stopPolling() { poll_.stop(); }
    // The poll's next tick: true, or false once the life has ended.
    static QCoro::Task<bool> nextPoll(std::shared_ptr<NoticeLife> self);

Q_SIGNALS:
    void endedNow();

private:
    QTimer poll_;
    bool ended_ = false;
};

}  // namespace harlix
