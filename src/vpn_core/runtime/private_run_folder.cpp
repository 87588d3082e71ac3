/*
 * Makes run folders and writes files in them with POSIX calls, setting the mode again after
 * creation so that the umask has no say in it. A failure to make or write comes back as text
 * naming the step and the path. makeStamped() only picks a name and leaves the rest to make().
 */
#include "vpn_core/runtime/private_run_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace harlix {

namespace {

// Reads errno at the call, so it has to run before another system call can change it.
QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

PrivateRunFolder::Made PrivateRunFolder::make(const QString& parent, const QString& name) {
    if (!QDir().mkpath(parent))
        return {std::nullopt, QStringLiteral("create %1: cannot make it").arg(parent)};
    const QString folder = QDir(parent).filePath(name);
    const QByteArray path = QFile::encodeName(folder);
    // mkdir fails on anything already there, a link included; the umask may only take bits away.
    if (::mkdir(path.constData(), 0700) != 0)
        return {std::nullopt, QStringLiteral("create %1: %2").arg(folder, errnoText())};
    if (::chmod(path.constData(), 0700) != 0)
        return {std::nullopt, QStringLiteral("chmod %1: %2").arg(folder, errnoText())};
    return {folder, QString()};
}

PrivateRunFolder::Made PrivateRunFolder::makeStamped(const QString& parent, const QString& prefix) {
    // The clock is read in milliseconds and scaled, so two calls with one prefix in the same
    // millisecond give the same name, and mkdir refuses the second.
    const qint64 micros = QDateTime::currentMSecsSinceEpoch() * 1000;
    return make(parent, prefix + QString::number(micros, 36));
}

bool PrivateRunFolder::isOwn(const QString& folder) {
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) return false;
    // The mask takes in the setuid, setgid and sticky bits too, so 01700 fails as well as 0750.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

std::optional<QString> PrivateRunFolder::writeFile(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return QStringLiteral("open %1: %2").arg(path, errnoText());
    std::optional<QString> error;
    // A file that was there before keeps its mode through O_CREAT.
    if (::fchmod(fd, 0600) != 0) error = QStringLiteral("chmod %1: %2").arg(path, errnoText());
    qsizetype done = 0;
    // A write may take less than asked: of 10 bytes, after one that took 4, the next starts at
    // offset 4 and asks for 6. An interrupted one is repeated.
    while (!error && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            error = QStringLiteral("write %1: %2").arg(path, errnoText());
        else
            done += n;
    }
    // Reached on every path after the open, so the descriptor is released; the first error is the
    // one kept.
    if (::close(fd) != 0 && !error) error = QStringLiteral("close %1: %2").arg(path, errnoText());
    return error;
}

}  // namespace harlix
