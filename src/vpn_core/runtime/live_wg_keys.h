#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <optional>

namespace harlix {

// Which WireGuard private keys the configuration started last uses, kept as fingerprints (never
// the keys) in memory and in a file that outlives the process, for the background measuring engine.
class LiveWgKeys {
public:
    // Replaces the process's recorded set with the fingerprints of the configuration's WireGuard
    // endpoints (none for text that is not a JSON document), and writes it to the file.
    static QCoro::Task<void> record(QString config);
    // The process's recorded set, or the file's when this process has recorded none.
    static QCoro::Task<QSet<QString>> load();

    // The first 24 hex digits of the SHA-256 of the trimmed key.
    static QString fingerprint(const QString& privateKey);
    static QSet<QString> fingerprintsOf(const QString& config);
    static QString defaultFilePath();  // tolmar_live_wg.txt in the temporary folder

    // One record kept in `filePath`; the static operations use the process's one at defaultFilePath().
    explicit LiveWgKeys(QString filePath);
    QCoro::Task<void> store(QString config);
    QCoro::Task<QSet<QString>> read();

private:
    static LiveWgKeys& _process();

    QString filePath_;
    std::optional<QSet<QString>> set_;
    QThreadPool writer_;  // one thread: the writes land in the order they were asked
};

}  // namespace harlix
