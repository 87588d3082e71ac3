#include "platform/os_version.h"

#include <QFile>
#include <QStringList>

#include <sys/utsname.h>

namespace harlix {

namespace {
// os-release values are shell-style: optionally in double or single quotes, with backslash
// escapes inside double quotes.
QString unquote(QString value) {
    if (value.size() >= 2 && value.front() == u'\'' && value.back() == u'\'')
        return value.mid(1, value.size() - 2);
    if (value.size() < 2 || value.front() != u'"' || value.back() != u'"') return value;
    QString out;
    const QString inner = value.mid(1, value.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] == u'\\' && i + 1 < inner.size()) ++i;
        out += inner[i];
    }
    return out;
}
}  // namespace

QString OsVersion::prettyName(const QString& osRelease) {
    QString found;
    for (const QString& raw : osRelease.split(u'\n')) {
        const QString line = raw.trimmed();
        if (!line.startsWith(QLatin1String("PRETTY_NAME="))) continue;
        found = unquote(line.mid(12)).trimmed();  // a later assignment wins, as in a shell
    }
    return found;
}

QString OsVersion::text(const QString& osReleasePath) {
    QFile file(osReleasePath);
    if (file.open(QIODevice::ReadOnly)) {
        const QString name = prettyName(QString::fromUtf8(file.readAll()));
        if (!name.isEmpty()) return name;
    }
    struct utsname names {};
    if (::uname(&names) == 0) return QString::fromUtf8(names.release);
    return QString();
}

}  // namespace harlix
