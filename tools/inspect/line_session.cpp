/*
 * Runs an event loop whose work arrives as text lines, with one socket notifier for stop signals
 * and one for standard input. The input notifier stays off until the session's `begin` coroutine
 * has ended, so `run` is not called on half-made state. End of input and a signal both lead to
 * `quit`, which has to end the loop for the function to return.
 */
#include "tools/inspect/line_session.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/signalfd.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace harlix::inspect {

namespace {
// A function, not a capturing lambda: a coroutine lambda's captures die with it at the end of the
// statement that calls it.
QCoro::Task<void> beginThenRead(const LineSession* session, QSocketNotifier* input) {
    auto beginning = session->begin();
    co_await beginning;
    input->setEnabled(true);
}
}  // namespace

int runLineSession(QCoreApplication& app, int stopFd, const LineSession& session) {
    QSocketNotifier signalNotifier(stopFd, QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [stopFd, &session] {
        // Reads off the pending signals, since a notifier keeps firing while its descriptor is
        // readable. The loop ends on a failed read, so the descriptor has to be non-blocking.
        signalfd_siginfo info{};
        while (::read(stopFd, &info, sizeof info) == sizeof info) {
        }
        session.quit();
    });
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    input.setEnabled(false);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // A closed input stays readable, so without this the handler would be called again and
            // again until the loop ends.
            input.setEnabled(false);
            if (!pending.empty()) session.run(QString::fromStdString(std::exchange(pending, {})).trimmed());
            session.quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t at; (at = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, at);
            pending.erase(0, at + 1);
            session.run(QString::fromStdString(line).trimmed());
        }
    });
    // Deferred until the loop turns: a quit made from `begin` before `exec` would be lost.
    QTimer::singleShot(0, &app, [&] { beginThenRead(&session, &input); });
    const int code = app.exec();
    ::close(stopFd);
    return code;
}

}  // namespace harlix::inspect
