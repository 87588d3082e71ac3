/*
 * Keeps string values in one store that the first operation creates and loads, while operations
 * arriving meanwhile wait on the shared ready_. A store that reports itself fresh takes in the old
 * file's entries before ready_ is set, so no waiting read runs ahead of the import. The JSON,
 * token and device identifier methods build on the same load, and life_ tells a resumed coroutine
 * whether this object still exists.
 */
#include "core/app_storage.h"

#include "platform/debug_console.h"
#include "platform/openssl_lifetime.h"

#include <openssl/rand.h>

#include <QFile>

#include <cstdlib>

namespace harlix {

// Before anything in this file can use OpenSSL.
[[maybe_unused]] static const bool kOpenSslKept = keepOpenSslToTheEnd();

AppStorage::AppStorage(StoreFactory makeStore)
    : AppStorage(std::move(makeStore), &LegacyFileStore::readAll) {}

AppStorage::AppStorage(StoreFactory makeStore, std::function<StoreEntries()> legacyFileStore)
    : makeStore_(std::move(makeStore)), legacyFileStore_(std::move(legacyFileStore)) {}

AppStorage::~AppStorage() = default;

QCoro::Task<void> AppStorage::_ensureBackend() {
    if (!ready_) {
        // Set before _load() starts: a QCoro task runs at once up to its first suspension, and
        // _load() ends by setting ready_. It also keeps a second caller from starting another
        // load.
        ready_ = std::make_unique<AsyncResult<bool>>();
        _load();
    }
    co_await *ready_;
}

QCoro::Task<void> AppStorage::_load() {
    auto store = makeStore_();
    co_await store->load();
    WinStore* raw = store.get();
    // Moved into the member before the import, which adopts through store_; raw still points to
    // the same object after the move.
    store_ = std::move(store);
    if (raw->fresh()) co_await _importForWindows();
    ready_->set(true);
}

// Adoption never replaces a present key, so earlier sources win over later ones.
QCoro::Task<void> AppStorage::_importForWindows() {
    // The platform's secure store of earlier versions does not exist here: nothing to adopt.
    const StoreEntries old = legacyFileStore_ ? legacyFileStore_() : StoreEntries{};
    co_await store_->adopt(old);
}

QCoro::Task<std::optional<QString>> AppStorage::read(QString key) {
    co_await _ensureBackend();
    co_return store_->read(key);
}

QCoro::Task<bool> AppStorage::write(QString key, QString value) {
    co_await _ensureBackend();
    // The weak pointer lives in the coroutine's frame, so it can be tested after the save even
    // when the storage is gone. Members may be touched after that await only if it has not
    // expired.
    const std::weak_ptr<char> life = life_;
    const bool ok = co_await store_->write(key, value);
    if (!life.expired() && onWritten) onWritten(key, ok);
    co_return ok;
}

QCoro::Task<bool> AppStorage::remove(QString key) {
    co_await _ensureBackend();
    const std::weak_ptr<char> life = life_;
    const bool ok = co_await store_->remove(key);
    if (!life.expired() && onWritten) onWritten(key, ok);
    co_return ok;
}

QCoro::Task<std::optional<Json>> AppStorage::readJson(QString key) {
    co_await _ensureBackend();
    const auto text = store_->read(key);
    if (!text) co_return std::nullopt;
    auto json = parseJson(*text);
    // Text that fails to parse and JSON that is not an object, such as an array, read the same as
    // a missing key.
    if (!json || !json->is_object()) co_return std::nullopt;
    co_return json;
}

QCoro::Task<bool> AppStorage::writeJson(QString key, Json value) {
    const QString text = dumpJson(value);
    co_return co_await write(key, text);
}

QCoro::Task<std::optional<QString>> AppStorage::readToken() {
    const QString key = QString::fromLatin1(kTokenKey);
    co_return co_await read(key);
}

// Callers that ask at the same time share one new identifier.
QCoro::Task<QString> AppStorage::deviceId() {
    co_await _ensureBackend();
    // An empty stored identifier counts as none, so a new one is made.
    if (auto existing = store_->read(QString::fromLatin1(kDeviceIdKey)); existing && !existing->isEmpty())
        co_return *existing;
    // A finished attempt is kept and answers later calls too, so the identifier stays the same for
    // this object's life even if its save failed.
    if (!deviceId_ || (deviceId_->isSet() && deviceId_->value().isEmpty())) {
        deviceId_ = std::make_unique<AsyncResult<QString>>();
        _makeDeviceId();
    }
    co_return co_await *deviceId_;
}

QCoro::Task<void> AppStorage::_makeDeviceId() {
    const QString id = _randomId();
    const QString key = QString::fromLatin1(kDeviceIdKey);
    const std::weak_ptr<char> life = life_;
    auto saving = store_->write(key, id);
    co_await saving;
    // deviceId_ went with the storage, so there is nothing left to set.
    if (life.expired()) co_return;
    deviceId_->set(id);
}

QString AppStorage::_randomId() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();  // no secure random source: nothing is safe
    // Two hex digits a byte make 32 characters; bytes 0x0a 0xff become "0aff".
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

QString LegacyFileStore::path() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    QString folder;
    // An empty variable counts as unset. With neither variable usable, the path is
    // /tmp/.local/share/quindle/store.json.
    if (xdg && *xdg) {
        folder = QString::fromLocal8Bit(xdg) + QStringLiteral("/quindle");
    } else {
        const char* home = std::getenv("HOME");
        folder =
            QString::fromLocal8Bit(home && *home ? home : "/tmp") + QStringLiteral("/.local/share/quindle");
    }
    return folder + QStringLiteral("/store.json");
}

StoreEntries LegacyFileStore::readAll() {
    QFile f(path());
    if (!f.open(QIODevice::ReadOnly)) return {};
    auto json = parseJson(f.readAll());
    StoreEntries entries;
    if (!json || !json->is_object()) return entries;
    for (const auto& [k, v] : json->items())
        if (v.is_string()) entries[QString::fromStdString(k)] = QString::fromStdString(v.get<std::string>());
    return entries;
}

}  // namespace harlix
