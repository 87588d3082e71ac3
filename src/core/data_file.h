#pragma once

#include "core/win_store.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The disk side of the data file. Plain functions, run on the store's worker thread.
namespace harlix::data_file {

struct ReadOutcome {
    bool existed = false;
    std::optional<StoreEntries> entries;
    QString error;
};

// Up to timings.readAttempts tries with a pause between them; a first byte "{" is plain JSON.
ReadOutcome read(const QString& path, const DataProtection& protection, const WinStoreTimings& timings);

// The map as compact UTF-8 JSON.
QByteArray encode(const StoreEntries& entries);

// Only string members of a JSON object survive; none when the bytes are no JSON object.
std::optional<StoreEntries> decode(const QByteArray& utf8);

// Writes bytes to a new temporary sibling of its own (<main>.tmp.XXXXXX, owner-only, synced),
// keeps the old main file as the backup and moves the new one in place. Renames are retried.
// Empty on success, else the error text.
QString replace(const QString& mainFile, const QByteArray& bytes, const WinStoreTimings& timings);

// Removes temporary siblings that saves of crashed processes left behind. Only for the holder
// of the lock: another process's save in flight would lose its file.
void removeStaleTemporaries(const QString& mainFile);

// The text of a lock that stayed taken for the whole wait.
inline constexpr const char* kInUse = "store in use by another process";

// An advisory lock (flock) on <main>.lock, held by the one process that has the store open, so
// that two processes never save over each other's changes. Released when the object goes.
class StoreLock {
public:
    StoreLock() = default;
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // Creates the folder and the lock file when needed, then tries without blocking until
    // timings.lockWait has passed. False with kInUse (or what else failed) in *error.
    bool acquire(const QString& mainFile, const WinStoreTimings& timings, QString* error);
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Renames path to path.bad when it exists; failures are ignored.
void setAside(const QString& path);

}  // namespace harlix::data_file
