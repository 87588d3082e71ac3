#include "vpn_core/runtime/live_wg_keys.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <unistd.h>

#include <cstdio>

#include <algorithm>

#include "core/off_loop.h"
#include "data/models/json.h"

namespace harlix {

namespace {

// A fixed name in a shared folder: write a new file beside it and rename it over the name, so a
// link planted there is replaced rather than followed. A failed write is left alone: the set in
// memory still holds.
void writeReplacing(const QString& path, const QByteArray& text) {
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open()) return;
    const bool written = file.write(text) == text.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (written &&
        ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) == 0)
        file.setAutoRemove(false);
}

// Not a coroutine: the capturing lambda stays out of coroutine frames.
QCoro::Task<void> writeOffLoop(QThreadPool& pool, QString path, QByteArray text) {
    return runOffLoop(pool, [path = std::move(path), text = std::move(text)] { writeReplacing(path, text); });
}

}  // namespace

LiveWgKeys::LiveWgKeys(QString filePath) : filePath_(std::move(filePath)) { writer_.setMaxThreadCount(1); }

LiveWgKeys& LiveWgKeys::_process() {
    static LiveWgKeys* keys = new LiveWgKeys(defaultFilePath());
    return *keys;
}

QString LiveWgKeys::defaultFilePath() {
    return QDir(QDir::tempPath()).filePath(QStringLiteral("tolmar_live_wg.txt"));
}

QCoro::Task<void> LiveWgKeys::record(QString config) {
    auto step = _process().store(std::move(config));
    co_await step;
}

QCoro::Task<QSet<QString>> LiveWgKeys::load() {
    auto step = _process().read();
    co_return co_await step;
}

QString LiveWgKeys::fingerprint(const QString& privateKey) {
    const QByteArray digest =
        QCryptographicHash::hash(privateKey.trimmed().toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(digest.left(24));
}

QSet<QString> LiveWgKeys::fingerprintsOf(const QString& config) {
    QSet<QString> out;
    const std::optional<Json> doc = parseJson(config);
    if (!doc || !doc->is_object()) return out;
    const auto endpoints = doc->find("endpoints");
    if (endpoints == doc->end() || !endpoints->is_array()) return out;
    for (const Json& item : *endpoints) {
        if (!item.is_object() || stringAt(item, "type") != QStringLiteral("wireguard")) continue;
        const std::optional<QString> key = stringAt(item, "private_key");
        if (key && !key->isEmpty()) out.insert(fingerprint(*key));
    }
    return out;
}

QCoro::Task<void> LiveWgKeys::store(QString config) {
    QSet<QString> set = fingerprintsOf(config);
    set_ = set;
    QStringList sorted(set.begin(), set.end());
    std::sort(sorted.begin(), sorted.end());
    // The write and its sync wait on the disk, which a busy machine makes slow: off the event
    // loop, one at a time in the order asked, so the last record is the one left on disk.
    auto writing = writeOffLoop(writer_, filePath_, sorted.join(QLatin1Char('\n')).toUtf8());
    co_await writing;
}

QCoro::Task<QSet<QString>> LiveWgKeys::read() {
    // A copy: co_return of a member would move the kept set out.
    if (set_) co_return QSet<QString>(*set_);
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly)) co_return QSet<QString>();
    QSet<QString> set;
    const QList<QByteArray> fileLines = file.readAll().split('\n');
    for (const QByteArray& raw : fileLines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.isEmpty()) set.insert(line);
    }
    set_ = set;
    co_return set;
}

}  // namespace harlix
