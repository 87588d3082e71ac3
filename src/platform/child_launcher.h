#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

#include "platform/child_process.h"

namespace harlix {

struct ChildSpec {
    QString program;        // a path, or a name looked up in the PATH of `environment`
    QStringList arguments;  // handed over as they are, no shell
    QString workingFolder;  // empty: the app's own
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();  // exactly this
};

struct ChildStart {
    std::unique_ptr<ChildProcess> process;  // none when it did not start
    QString error;                          // then why: "cannot start sh: working folder /x: …"
};

// Starts children that die with the app. Each leads its own process group and has
// PR_SET_PDEATHSIG(SIGKILL) from before exec; a small watcher forked beside it kills the whole
// group when the app dies, since the death signal does not reach the child's own children.
// The death signal follows the thread that forked, not the process, so every child of every
// launcher is forked on one thread that lives as long as the app.
class ChildLauncher {
public:
    // Returns once the program runs or has failed to start; that is the time of a fork and an
    // exec, so it may be called on the event loop. The process object lives on the calling thread.
    ChildStart start(const ChildSpec& spec) const;

    // True while `pid` is a child started here that has not been reaped and whose watcher runs.
    static bool _diesWithApp(qint64 pid);
    // The child is about to be reaped: its id no longer names it.
    static void _released(qint64 pid);
};

}  // namespace harlix
