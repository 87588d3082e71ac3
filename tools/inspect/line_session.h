#pragma once

#include <QCoreApplication>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace harlix::inspect {

// A command that lives on the event loop and takes its orders as lines on standard input.
struct LineSession {
    std::function<QCoro::Task<void>()> begin;  // input is read only once this has ended
    std::function<void(const QString& line)> run;
    std::function<void()> quit;  // at the end of input or a stop signal; ends the loop itself
};

// Runs the loop until the session quits it: each line trimmed (a last one without its newline
// too), a readable `stopFd` (from stopSignalDescriptor) quitting. Closes `stopFd`.
int runLineSession(QCoreApplication& app, int stopFd, const LineSession& session);

}  // namespace harlix::inspect
