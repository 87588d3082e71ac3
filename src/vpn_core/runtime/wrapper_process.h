#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace harlix {

// The fallback run's wrapper as a child of a root app. It leads a session and process group of
// its own and is not tied to the app's life: when the app goes it notices by itself and stops its
// engine politely, which a kill along with the app would not allow.
class WrapperProcess {
public:
    struct Started {
        std::unique_ptr<WrapperProcess> process;  // none when it did not start
        QString error;                            // then why
    };

    // Runs `program` with `arguments` in `folder`, with nothing but a fixed PATH in its environment.
    // `onExit` runs on the calling thread's event loop a turn after the wrapper ended, unless this
    // object went before the end was seen; by then the run may no longer be the caller's current one.
    static Started start(const QString& program, const QStringList& arguments, const QString& folder,
                         std::function<void()> onExit);

    // Leaves the wrapper running; a thread of its own reaps it when it ends.
    ~WrapperProcess();
    WrapperProcess(const WrapperProcess&) = delete;
    WrapperProcess& operator=(const WrapperProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running() const { return !reaped_; }

private:
    WrapperProcess(pid_t pid, int pidfd, std::function<void()> onExit);
    void _onExited();

    pid_t pid_;
    int pidfd_;
    bool reaped_ = false;
    std::function<void()> onExit_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace harlix
