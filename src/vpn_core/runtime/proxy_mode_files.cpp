/*
 * Keeps two small files in the app data folder: the preferred proxy port and the record of the
 * running session. Reads fall back to a default port or to none, and writes replace a file whole.
 * Without a folder, reads and writes do nothing.
 */
#include "vpn_core/runtime/proxy_mode_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace harlix {

namespace {

constexpr int kDefaultPort = 10808;

// QSaveFile writes to a temporary file and renames it on commit, so a crash leaves the old content
// intact. Returning before the commit discards the new bytes.
bool writeWhole(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Set before any bytes are written, so other users cannot read the content.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) return false;
    return file.commit();
}

}  // namespace

ProxyModeFiles::ProxyModeFiles(std::optional<QString> folder) : folder_(std::move(folder)) {
    // An empty path would otherwise resolve to the working directory.
    if (folder_ && folder_->isEmpty()) folder_.reset();
}

QString ProxyModeFiles::portPath() const {
    return folder_ ? QDir(*folder_).filePath(QStringLiteral("proxy-mode-port")) : QString();
}

QString ProxyModeFiles::sessionPath() const {
    return folder_ ? QDir(*folder_).filePath(QStringLiteral("proxy-mode-session.json")) : QString();
}

// "8080" with a line break gives 8080; "80", "70000" and "abc" give 10808.
int ProxyModeFiles::portFromText(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok, 10);
    if (!ok || port < 1024 || port > 65535) return kDefaultPort;
    return port;
}

int ProxyModeFiles::readPreferredPort() const {
    if (!folder_) return kDefaultPort;
    QFile file(portPath());
    if (!file.open(QIODevice::ReadOnly)) return kDefaultPort;
    // A port is a few digits; a larger file is not ours.
    const QByteArray bytes = file.read(64);
    return portFromText(QString::fromUtf8(bytes));
}

void ProxyModeFiles::writePort(int port) const {
    if (folder_) writeWhole(portPath(), QByteArray::number(port));
}

void ProxyModeFiles::writeSession(const QString& token, std::optional<qint64> pid, int port,
                                  const std::optional<Json>& snapshot) const {
    if (!folder_) return;
    Json record = Json::object();
    record["token"] = toStd(token);
    // Null tells the recovery that there is no process to end.
    record["pid"] = pid ? Json(*pid) : Json(nullptr);
    record["port"] = port;
    record["snapshot"] = snapshot ? *snapshot : Json(nullptr);
    writeWhole(sessionPath(), dumpJson(record).toUtf8());
}

std::optional<Json> ProxyModeFiles::readSession() const {
    if (!folder_) return std::nullopt;
    QFile file(sessionPath());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // A session record is small; refuse to read a huge file into memory.
    const QByteArray bytes = file.read(1 << 20);
    // A record cut off at the 1 MiB limit is incomplete JSON and does not parse.
    return parseJson(bytes);
}

bool ProxyModeFiles::sessionExists() const { return folder_ && QFile::exists(sessionPath()); }

void ProxyModeFiles::removeSession() const {
    if (folder_) QFile::remove(sessionPath());
}

}  // namespace harlix
