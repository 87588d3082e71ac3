/*
 * Turns standard input into numbered, parsed lines in a hand-made loop that alternates a short
 * poll with a round of Qt events, so timers and sockets keep working between lines.
 */
#include "tools/inspect/json_lines.h"

#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QString>

#include <string>

namespace harlix::inspect {

void readJsonLines(int stopFd, const std::function<void(const std::optional<Json>& call, int index)>& each) {
    std::string pending;
    int index = 0;
    bool open = true;
    while (open) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stopFd, POLLIN, 0}};
        ::poll(fds, 2, 5);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Checked ahead of the input, so a stop wins over lines still waiting to be read.
        if (fds[1].revents & POLLIN) break;
        if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            open = false;
            if (pending.find_first_not_of(" \t\r\n") == std::string::npos) break;
            // At the end of input a leftover {"a":1} gets the newline it lacks and goes through
            // the same splitting as the rest.
            pending.push_back('\n');
        } else {
            pending.append(buffer, static_cast<size_t>(n));
        }
        for (size_t at; (at = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, at);
            pending.erase(0, at + 1);
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            each(parseJson(QString::fromStdString(line)), index++);
        }
    }
}

}  // namespace harlix::inspect
