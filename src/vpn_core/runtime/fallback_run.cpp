/*
 * Works out what a run without the service needs before it starts: file paths, the wrapper and its
 * arguments, and a controller port. The paths and arguments are computed from the values passed
 * in, while the wrapper check and the port probe ask the machine. The token given to the file set
 * also goes into the arguments, so both describe the same run folder.
 */
#include "vpn_core/runtime/fallback_run.h"

#include "vpn_core/runtime/singbox_locator.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace harlix {

namespace {

// A loopback port a listener could take a moment ago; none when `port` could not be bound.
std::optional<int> bindableLoopbackPort(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::optional<int> out;
    socklen_t size = sizeof addr;
    // With port 0 the system picks the number at bind, and only getsockname tells which one; for a
    // fixed port it returns the same number.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 1) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
        out = ntohs(addr.sin_port);
    ::close(fd);
    return out;
}

}  // namespace

// Needs the application object to exist already, as the program's folder cannot be determined
// without it.
FallbackRunPlatform FallbackRunPlatform::system() {
    return {QCoreApplication::applicationDirPath(), QCoreApplication::applicationPid(), QDir::tempPath()};
}

QString FallbackRunFiles::logFile() const { return rootFolder + QStringLiteral("/sing-box.log"); }
QString FallbackRunFiles::stateFile() const { return rootFolder + QStringLiteral("/state"); }
QString FallbackRunFiles::cacheFile() const { return rootFolder + QStringLiteral("/cache.db"); }

// With counter 3, process id 4321 and token abc this gives config-3.json and ctrl in the run
// folder, and /run/harlix-tun/4321-abc for the wrapper. The values fill the struct by position and
// nearly all are strings, so their order must follow the field order.
FallbackRunFiles FallbackRun::files(const QString& runFolder, int counter, qint64 appPid,
                                    const QString& token) {
    const QDir folder(runFolder);
    return {runFolder, folder.filePath(QStringLiteral("config-%1.json").arg(counter)),
            folder.filePath(QStringLiteral("ctrl")),
            QLatin1String(kRootBase) + QLatin1Char('/') + QString::number(appPid) + QLatin1Char('-') + token,
            token};
}

// `config` must be the very bytes written to files.configFile, since the digest is taken from it
// and not from the file. The root folder is not passed; the process id and token that make up its
// name are.
QStringList FallbackRun::wrapperArguments(const QString& engine, const FallbackRunFiles& files, qint64 appPid,
                                          const QByteArray& config) {
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(config, QCryptographicHash::Sha256).toHex());
    return {engine, files.configFile, files.controlFile, QString::number(appPid), digest, files.token};
}

// Quoting each argument keeps one with spaces whole. The argument a"b becomes "a"""b", which reads
// back as a"b.
QString FallbackRun::joinForSplit(const QStringList& arguments) {
    QStringList quoted;
    for (QString a : arguments) {
        // Inside quotes, three quotes stand for one.
        a.replace(QLatin1Char('"'), QStringLiteral("\"\"\""));
        quoted << QLatin1Char('"') + a + QLatin1Char('"');
    }
    return quoted.join(QLatin1Char(' '));
}

FallbackRun::WrapperChoice FallbackRun::wrapper(const QString& appFolder) {
    const QString program = QDir(appFolder).filePath(QLatin1String(kWrapperName));
    // Tested before ownership, so an absent wrapper is reported as missing rather than as
    // untrusted.
    if (!QFileInfo(program).isFile()) return {std::nullopt, program + QStringLiteral(" is missing")};
    if (const std::optional<QString> why = SingboxLocator::untrusted(program)) return {std::nullopt, *why};
    return {program, QString()};
}

// If 9090 is preferred but taken, the second probe asks for port 0 and returns whatever free port
// the system chose. The probe socket is closed again, so the port is not reserved and another
// program can still take it before the engine does.
int FallbackRun::_freePort(int preferred) {
    if (const std::optional<int> port = bindableLoopbackPort(preferred)) return *port;
    if (const std::optional<int> port = bindableLoopbackPort(0)) return *port;
    return preferred;
}

}  // namespace harlix
