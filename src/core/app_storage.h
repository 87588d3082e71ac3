#pragma once

#include "core/async_result.h"
#include "core/win_store.h"
#include "data/models/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace harlix {

class KnownFolders;

// The app's one persistent key-value store. Every operation first awaits the load, which the
// first operation of the process starts (it waits up to 5 s, off the event loop, when another
// process has the store open). Writes complete with the outcome of their save; after a failed
// load, reads find nothing and writes fail.
class AppStorage {
public:
    using StoreFactory = std::function<std::unique_ptr<WinStore>()>;

    explicit AppStorage(StoreFactory makeStore = &WinStore::standard);
    AppStorage(StoreFactory makeStore, std::function<StoreEntries()> legacyFileStore);
    ~AppStorage();

    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<bool> write(QString key, QString value);
    QCoro::Task<bool> remove(QString key);  // "delete"
    QCoro::Task<std::optional<Json>> readJson(QString key);
    QCoro::Task<bool> writeJson(QString key, Json value);
    QCoro::Task<QString> deviceId();
    QCoro::Task<std::optional<QString>> readToken();

    // Told after each write or removal has completed, with its key and outcome; for tools that
    // show what was written.
    std::function<void(const QString& key, bool ok)> onWritten;

    // The backend once loaded; null before.
    WinStore* store() const { return store_.get(); }
    // Why the load failed, once it has; empty while it has not.
    QString loadError() const { return store_ ? store_->loadError() : QString(); }

    static constexpr const char* kDeviceIdKey = "tolmar_device_id";
    static constexpr const char* kTokenKey = "tolmar_token";

    static QString _randomId();

private:
    QCoro::Task<void> _ensureBackend();
    QCoro::Task<void> _load();
    QCoro::Task<void> _importForWindows();
    QCoro::Task<void> _makeDeviceId();

    StoreFactory makeStore_;
    std::function<StoreEntries()> legacyFileStore_;
    std::unique_ptr<WinStore> store_;
    std::unique_ptr<AsyncResult<bool>> ready_;
    std::unique_ptr<AsyncResult<QString>> deviceId_;
    // Gone with the storage: a save it started may end after it.
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

// The plain JSON store of earlier versions: $XDG_DATA_HOME/quindle/store.json, else
// $HOME/.local/share/quindle/store.json. Only read, once, by the first-start import.
class LegacyFileStore {
public:
    static QString path();
    static StoreEntries readAll();  // string members only; missing or unreadable: empty
};

}  // namespace harlix
