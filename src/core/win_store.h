#pragma once

#include "core/async_result.h"
#include "platform/data_protection.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QThreadPool>

#include "data/models/ordered_map.h"

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

namespace harlix {

using StoreEntries = OrderedMap<QString, QString>;

struct WinStoreTimings {
    int readAttempts = 4;
    std::chrono::milliseconds readPause{250};
    int renameAttempts = 9;
    std::chrono::milliseconds renameBase{25};  // doubled per attempt, at most 32 times
    std::chrono::milliseconds lockWait{5000};  // for another process to close the store
    std::chrono::milliseconds lockPoll{10};
};

namespace data_file {
class StoreLock;
}

// The data file: one protected JSON map of strings, saved whole through a temporary sibling,
// with a backup of the previous content and unreadable files set aside rather than overwritten.
// Only one process at a time has it open: load takes a lock it keeps until the store goes.
// Lives on the event loop's thread; all file work and encryption run on a worker thread, the
// wait for the lock included.
class WinStore {
public:
    WinStore(QString mainFile, std::shared_ptr<const DataProtection> protection,
             WinStoreTimings timings = {});
    ~WinStore();

    // store.dat in the app data folder, protected with the user's key.
    static std::unique_ptr<WinStore> standard();

    // When the lock stays taken for timings.lockWait, the store stays empty, every save fails
    // and loadError() says why.
    QCoro::Task<void> load();

    std::optional<QString> read(const QString& key) const;
    // Each completes with the outcome of the flush that carries the change.
    QCoro::Task<bool> write(const QString& key, const QString& value);
    QCoro::Task<bool> remove(const QString& key);
    QCoro::Task<bool> adopt(const StoreEntries& entries);
    // Completes when every save queued so far has run.
    QCoro::Task<bool> settled();

    const StoreEntries& entries() const { return entries_; }
    bool fresh() const { return fresh_; }
    bool unreadableAtLoad() const { return unreadableAtLoad_; }
    bool dirty() const { return dirty_; }
    // Empty once the store is open, else why it could not be ("store in use by another process").
    const QString& loadError() const { return loadError_; }
    int flushCount() const { return flushCount_; }
    const QString& mainFile() const { return mainFile_; }
    QString _bak() const { return mainFile_ + QStringLiteral(".bak"); }

private:
    struct Step {
        bool carriesChange = false;
        AsyncResult<bool> done;
    };

    QCoro::Task<bool> _save(bool carriesChange);
    QCoro::Task<void> _pump();
    QCoro::Task<bool> _flush();

    QString mainFile_;
    std::shared_ptr<const DataProtection> protection_;
    WinStoreTimings timings_;
    StoreEntries entries_;
    std::deque<std::shared_ptr<Step>> steps_;
    std::shared_ptr<Step> current_;  // the step whose flush runs
    bool pumping_ = false;
    bool lastFlushOk_ = true;
    bool dirty_ = false;
    bool unreadableAtLoad_ = false;
    int skippedSaves_ = 0;
    bool fresh_ = false;
    int flushCount_ = 0;
    QString loadError_ = QStringLiteral("store is not open");
    std::shared_ptr<data_file::StoreLock> lock_;
    std::unique_ptr<QThreadPool> worker_;
    // Gone with the store: a save still under way when the store goes resumes later, on the
    // event loop, and must not touch it then.
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

}  // namespace harlix
