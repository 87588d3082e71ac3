#include "core/win_store.h"

#include "core/data_file.h"
#include "core/off_loop.h"
#include "platform/debug_console.h"
#include "platform/known_folders.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <vector>

namespace harlix {

WinStore::WinStore(QString mainFile, std::shared_ptr<const DataProtection> protection,
                   WinStoreTimings timings)
    : mainFile_(std::move(mainFile)),
      protection_(std::move(protection)),
      timings_(timings),
      worker_(std::make_unique<QThreadPool>()) {
    worker_->setMaxThreadCount(1);
}

// The lock goes only after the last save has run. Whoever still waits for a save hears, once the
// store is gone, that it was not made; a flush that ran meanwhile is not counted on.
WinStore::~WinStore() {
    worker_->waitForDone();
    std::vector<std::shared_ptr<Step>> waiting(steps_.begin(), steps_.end());
    if (current_) waiting.push_back(current_);
    if (waiting.empty() || !QCoreApplication::instance()) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [waiting] {
            for (const std::shared_ptr<Step>& step : waiting)
                if (!step->done.isSet()) step->done.set(false);
        },
        Qt::QueuedConnection);
}

namespace {
void logUnreadable(const QString& path, const data_file::ReadOutcome& r) {
    if (r.existed && !r.entries)
        dbg::print(dbg::storage, QStringLiteral("cannot read ") + path + QStringLiteral(": ") + r.error);
}
}  // namespace

std::unique_ptr<WinStore> WinStore::standard() {
    KnownFolders folders;
    return std::make_unique<WinStore>(
        folders.appDataFolder() + QStringLiteral("/store.dat"),
        std::make_shared<UserKeyProtection>(UserKeyProtection::defaultKeyFile(folders)));
}

QCoro::Task<void> WinStore::load() {
    const QString main = mainFile_;
    const QString bak = _bak();
    auto protection = protection_;
    const auto timings = timings_;
    struct Loaded {
        QString lockError;
        data_file::ReadOutcome main, bak, legacy;
    };
    // The lock stays with the store alone: a result handed through a future may outlive it.
    auto lock = std::make_shared<data_file::StoreLock>();
    // GCC 12 destroys temporaries of a co_await expression twice: start each step first, then await it.
    auto reading = runOffLoop(*worker_, [=] {
        Loaded l;
        if (!lock->acquire(main, timings, &l.lockError)) return l;
        data_file::removeStaleTemporaries(main);
        l.main = data_file::read(main, *protection, timings);
        if (l.main.entries) return l;
        l.bak = data_file::read(bak, *protection, timings);
        return l;
    });
    const std::weak_ptr<char> life = life_;
    Loaded loaded = co_await reading;
    if (life.expired()) co_return;
    if (!lock->held()) {
        loadError_ = loaded.lockError;
        dbg::print(dbg::storage, QStringLiteral("cannot open ") + main + QStringLiteral(": ") + loadError_);
        co_return;
    }
    lock_ = std::move(lock);
    loadError_.clear();
    logUnreadable(main, loaded.main);
    logUnreadable(bak, loaded.bak);

    if (loaded.main.entries) {
        entries_ = *loaded.main.entries;
    } else if (loaded.bak.entries) {
        entries_ = *loaded.bak.entries;
        if (loaded.main.existed) {
            auto setting = runOffLoop(*worker_, [main] { data_file::setAside(main); });
            co_await setting;
            if (life.expired()) co_return;
        }
    } else if (loaded.main.existed || loaded.bak.existed) {
        unreadableAtLoad_ = true;
    } else {
        // No earlier secure-storage data file exists on this platform, so a fresh store starts empty.
        fresh_ = true;
    }
}

std::optional<QString> WinStore::read(const QString& key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

QCoro::Task<bool> WinStore::write(const QString& key, const QString& value) {
    entries_[key] = value;
    return _save(true);
}

QCoro::Task<bool> WinStore::remove(const QString& key) {
    if (entries_.erase(key) == 0) return _save(false);
    return _save(true);
}

QCoro::Task<bool> WinStore::adopt(const StoreEntries& entries) {
    for (const auto& [k, v] : entries)
        if (entries_.find(k) == entries_.end()) entries_[k] = v;
    return _save(true);
}

QCoro::Task<bool> WinStore::settled() { return _save(false); }

QCoro::Task<bool> WinStore::_save(bool carriesChange) {
    if (carriesChange) dirty_ = true;
    auto step = std::make_shared<Step>();
    step->carriesChange = carriesChange;
    steps_.push_back(step);
    if (!pumping_) _pump();
    co_return co_await step->done;
}

// Saves run one at a time in order; a step finds nothing to do when the flush before it already
// carried its change, so a burst of writes costs one flush behind the running one.
QCoro::Task<void> WinStore::_pump() {
    const std::weak_ptr<char> life = life_;
    pumping_ = true;
    while (!steps_.empty()) {
        auto step = steps_.front();
        steps_.pop_front();
        current_ = step;
        if (dirty_) {
            dirty_ = false;
            auto flushing = _flush();
            const bool ok = co_await flushing;
            // The waiters of a store that went meanwhile stay unanswered: they belong to it.
            if (life.expired()) co_return;
            lastFlushOk_ = ok;
        }
        current_.reset();
        step->done.set(step->carriesChange ? lastFlushOk_ : true);
        if (life.expired()) co_return;
    }
    pumping_ = false;
}

QCoro::Task<bool> WinStore::_flush() {
    const std::weak_ptr<char> life = life_;
    ++flushCount_;
    if (!lock_) {
        // Without the lock another process owns the file: saving would wipe out its changes.
        dirty_ = true;
        dbg::print(dbg::storage, QStringLiteral("save failed: ") + loadError_);
        co_return false;
    }
    const QString main = mainFile_;
    const QString bak = _bak();
    auto protection = protection_;
    const auto timings = timings_;

    if (unreadableAtLoad_) {
        auto reading = runOffLoop(*worker_, [=] {
            auto r = data_file::read(main, *protection, timings);
            if (!r.entries) r = data_file::read(bak, *protection, timings);
            return r;
        });
        auto reread = co_await reading;
        if (life.expired()) co_return false;
        if (reread.entries) {
            for (const auto& [k, v] : *reread.entries)
                if (entries_.find(k) == entries_.end()) entries_[k] = v;
            unreadableAtLoad_ = false;
        } else if (++skippedSaves_ < 3) {
            // The damaged files may still come back (a sync client, a restored disk): hold back.
            dirty_ = true;
            co_return false;
        } else {
            auto setting = runOffLoop(*worker_, [=] {
                data_file::setAside(main);
                data_file::setAside(bak);
            });
            co_await setting;
            if (life.expired()) co_return false;
            unreadableAtLoad_ = false;
        }
    }

    const StoreEntries snapshot = entries_;
    auto writing = runOffLoop(*worker_, [=]() -> QString {
        const QByteArray plain = data_file::encode(snapshot);
        auto sealed = protection->protect(plain);
        // Never written unprotected: the change stays in memory and the next save tries again.
        if (!sealed.bytes) return QStringLiteral("encrypt failed: ") + sealed.error;
        return data_file::replace(main, *sealed.bytes, timings);
    });
    const QString error = co_await writing;
    if (life.expired()) co_return false;
    if (!error.isEmpty()) {
        dirty_ = true;
        dbg::print(dbg::storage, QStringLiteral("save failed: ") + error);
        co_return false;
    }
    co_return true;
}

}  // namespace harlix
