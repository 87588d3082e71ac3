#include "platform/elevation.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace harlix {
namespace {

// pkexec's own exit codes: the prompt was dismissed, or the user is not authorised.
constexpr int kDismissed = 126;
constexpr int kNotAuthorised = 127;

QByteArray commOf(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().trimmed();
}

}  // namespace

PkexecElevation::PkexecElevation(QString launcher) : launcher_(std::move(launcher)) {}

bool PkexecElevation::isElevated() const { return ::geteuid() == 0; }

ElevationOutcome PkexecElevation::runElevated(const QString& program, const QStringList& arguments,
                                              const QString& folder) const {
    QString launcher =
        launcher_.contains(QLatin1Char('/')) ? launcher_ : QStandardPaths::findExecutable(launcher_);
    if (launcher.isEmpty() || !QFileInfo(launcher).isExecutable())
        return {false, QStringLiteral("%1 is not installed").arg(launcher_)};

    // Everything the child needs is made before fork: it may only exec.
    std::vector<std::string> args;
    args.push_back(launcher.toStdString());
    args.push_back(program.toStdString());
    for (const QString& a : arguments) args.push_back(a.toStdString());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string dir = folder.toStdString();
    QByteArray launcherComm = QFileInfo(launcher).fileName().left(15).toLocal8Bit();

    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0) return {false, QString::fromLocal8Bit(std::strerror(errno))};
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(status[0]);
        ::close(status[1]);
        return {false, QString::fromLocal8Bit(std::strerror(errno))};
    }
    if (pid == 0) {
        ::setsid();  // the elevated program is not part of the app's process group
        if (!dir.empty()) {
            int ignoredDir = ::chdir(dir.c_str());  // as the shell would, the program starts anyway
            (void)ignoredDir;
        }
        ::execv(argv[0], argv.data());
        int err = errno;
        ssize_t ignored = ::write(status[1], &err, sizeof err);
        (void)ignored;
        ::_exit(127);
    }
    ::close(status[1]);
    int err = 0;
    ssize_t n;
    do {
        n = ::read(status[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(status[0]);
    if (n > 0) {
        ::waitpid(pid, nullptr, 0);
        return {false,
                QStringLiteral("start %1: %2").arg(launcher, QString::fromLocal8Bit(std::strerror(err)))};
    }

    // The launcher runs now. It either ends with its own refusal code, or replaces itself with
    // the program once the user agreed; the process name then changes.
    for (;;) {
        int code = 0;
        pid_t r = ::waitpid(pid, &code, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(code) && (WEXITSTATUS(code) == kDismissed || WEXITSTATUS(code) == kNotAuthorised))
                return {false,
                        QStringLiteral("the elevation was refused (exit code %1)").arg(WEXITSTATUS(code))};
            return {true, {}};
        }
        if (r < 0) return {true, {}};
        QByteArray comm = commOf(pid);
        if (!comm.isEmpty() && comm != launcherComm) {
            // Not waited for; a thread of its own reaps it when it ends.
            std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
            return {true, {}};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace harlix
