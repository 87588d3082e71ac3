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

// Writes bytes to <main>.tmp (owner-only, synced), keeps the old main file as the backup and
// moves the new one in place. Renames are retried. Empty on success, else the error text.
QString replace(const QString& mainFile, const QByteArray& bytes, const WinStoreTimings& timings);

// Renames path to path.bad when it exists; failures are ignored.
void setAside(const QString& path);

}  // namespace harlix::data_file
