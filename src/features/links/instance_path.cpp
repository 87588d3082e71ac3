/*
 * Chooses the per-user socket path and gets its folder ready. The folder is created first and
 * inspected afterwards, so one that already existed passes the same checks as a new one. Its
 * parent must exist, because only one level is made.
 */
#include "features/links/instance_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace harlix {

namespace {
QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }
}  // namespace

QString instanceSocketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime + QStringLiteral("/harlix/instance");
    QString tmp = qEnvironmentVariable("TMPDIR");
    if (tmp.isEmpty()) tmp = QStringLiteral("/tmp");
    while (tmp.size() > 1 && tmp.endsWith(u'/')) tmp.chop(1);
    // With TMPDIR "/tmp/" and uid 1000 this gives "/tmp/harlix-1000/instance". The uid keeps users
    // who share the folder apart.
    return QStringLiteral("%1/harlix-%2/instance").arg(tmp).arg(::geteuid());
}

std::optional<QString> prepareInstanceFolder(const QString& socketPath) {
    const QString folder = QFileInfo(socketPath).path();
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return QStringLiteral("cannot make %1: %2").arg(folder, errnoText());
    }
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a symbolic link and the next check could
    // not see it.
    if (::lstat(native.constData(), &st) != 0)
        return QStringLiteral("cannot read %1: %2").arg(folder, errnoText());
    if (S_ISLNK(st.st_mode)) return QStringLiteral("%1 is a symbolic link").arg(folder);
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("%1 is not a folder").arg(folder);
    if (st.st_uid != ::geteuid()) {
        return QStringLiteral("%1 belongs to uid %2, not to us").arg(folder).arg(st.st_uid);
    }
    // The mask includes the setuid, setgid and sticky bits, so 01700 is also reset to 0700.
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        return QStringLiteral("cannot make %1 private: %2").arg(folder, errnoText());
    }
    return std::nullopt;
}

}  // namespace harlix
