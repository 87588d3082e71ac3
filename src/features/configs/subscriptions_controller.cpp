#include "features/configs/subscriptions_controller.h"

#include "core/app_storage.h"
#include "core/off_loop.h"
#include "features/configs/stored_document.h"
#include "features/logs/log_buffer.h"
#include "platform/debug_console.h"
#include "vpn_core/measure/ovpn_legs.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

#include <QThreadPool>

namespace harlix {

namespace {
constexpr QStringView kArea = u"subs";
constexpr int kEndedDaysBeforeRemoval = 30;
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

QString key(const char* k) { return QString::fromLatin1(k); }

// The stored items, each read with its links' figures worked out here (off the event loop).
SubscriptionList readItems(const Json& object) {
    SubscriptionList list;
    const Json& items = object.at("items");
    list.reserve(items.size());
    for (const Json& item : items) {
        if (!item.is_object()) continue;
        Subscription s = Subscription::fromJson(item);
        // Items saved before the user could name a subscription have no such key: their names are theirs.
        if (!item.contains("userNamed")) s.userNamed = true;
        s.adoptLinksMemo(SubscriptionLinksMemo::of(s.configUris));
        list.push_back(std::move(s));
    }
    return list;
}
// Not a coroutine: GCC 12 mishandles lambdas with init-captures inside coroutine frames.
QCoro::Task<OffLoopResult<SubscriptionList>> readItemsOffLoop(Json object) {
    return runOffLoop([object = std::move(object)] { return readItems(object); },
                      OffLoopOptions{QThreadPool::globalInstance(), std::nullopt});
}
}  // namespace

QCoro::Task<OffLoopResult<QString>> documentTextOffLoop(SubscriptionList list) {
    // The links' figures are filled here, on the loop: the worker only reads them.
    for (const Subscription& s : list) s.configCount();
    return runOffLoop(
        [list = std::move(list)] {
            return QString::fromStdString(SubscriptionsController::_documentText(list));
        },
        OffLoopOptions{QThreadPool::globalInstance(), std::nullopt});
}

bool subAutoRemovable(const Subscription& s, const QDateTime& now, bool isProtected) {
    if (isProtected || !s.isEnded(now) || !s.endedAt || !s.updatedAt) return false;
    const qint64 sinceUpdate = s.updatedAt->msecsTo(now);
    const qint64 endedFor = s.endedAt->msecsTo(*s.updatedAt);
    return sinceUpdate < kDayMs && endedFor >= kEndedDaysBeforeRemoval * kDayMs;
}

SubscriptionsController::SubscriptionsController(std::shared_ptr<AppStorage> storage,
                                                 std::shared_ptr<SubClient> client, OwnProxy ownProxy)
    : Notifier<SubscriptionList>(SubscriptionList{}),
      _storage(std::move(storage)),
      _client(std::move(client)),
      _ownProxy(std::move(ownProxy)) {}

std::shared_ptr<SubscriptionsController> SubscriptionsController::create(std::shared_ptr<AppStorage> storage,
                                                                         std::shared_ptr<SubClient> client,
                                                                         OwnProxy ownProxy) {
    std::shared_ptr<SubscriptionsController> c(
        new SubscriptionsController(std::move(storage), std::move(client), std::move(ownProxy)));
    c->_load();
    return c;
}

QCoro::Task<void> SubscriptionsController::ready() {
    auto self = shared_from_this();
    co_await ready_;
}

QCoro::Task<void> SubscriptionsController::_load() {
    auto self = shared_from_this();
    StoredDocument doc = co_await readStoredDocument(*_storage, key(kStorageKey));
    if (doc.unreadable()) {
        unreadable_ = doc.text;
        unreadableWhy_ = doc.why;
    }
    if (doc.readable()) {
        OffLoopResult<SubscriptionList> read = co_await readItemsOffLoop(std::move(doc.object));
        if (read.value) {
            _setState(std::move(*read.value));
            dbg::print(kArea,
                       QStringLiteral("restored %1 subscription(s) from storage").arg(state()->size()));
        } else {
            dbg::print(kArea, QStringLiteral("restore FAILED: ") + read.error);
        }
    } else {
        dbg::print(kArea, QStringLiteral("restored 0 subscription(s) from storage"));
    }
    ready_.set(true);
}

void SubscriptionsController::_setState(SubscriptionList list) {
    QStringList urls;
    urls.reserve(qsizetype(list.size()));
    for (const Subscription& s : list) urls.append(s.url);
    publish(std::move(list));
    OvpnLegs::setSubscriptionUrls(std::move(urls));
}

std::optional<qsizetype> SubscriptionsController::_indexOf(const QString& id) const {
    const SubscriptionList& list = *state();
    for (qsizetype i = 0; i < qsizetype(list.size()); ++i)
        if (list[std::size_t(i)].id == id) return i;
    return std::nullopt;
}

OpenVpnCredentialStore& SubscriptionsController::_credentials() {
    if (!_creds) _creds = std::make_unique<OpenVpnCredentialStore>(*_storage);
    return *_creds;
}

std::string SubscriptionsController::_documentText(const SubscriptionList& list) {
    std::string text = "{\"items\":[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) text += ',';
        text += list[i].itemText();
    }
    text += "]}";
    return text;
}

// The new document is in the store's memory before the first wait, so the imported store's
// clean-up reads every published change; a document that did not read is copied aside first.
QCoro::Task<bool> SubscriptionsController::_persist(std::optional<QString> document) {
    auto self = shared_from_this();
    std::optional<QCoro::Task<bool>> keeping;
    if (unreadable_) {
        const QString aside = unreadableKeyOf(key(kStorageKey));
        keeping.emplace(_storage->write(aside, *unreadable_));
        appLog(LogLevel::warn, QStringLiteral("Stored subscriptions did not read (%1); kept under %2")
                                   .arg(unreadableWhy_, aside));
        unreadable_.reset();
    }
    if (!document) document = QString::fromStdString(_documentText(*state()));
    auto saving = _storage->write(key(kStorageKey), std::move(*document));
    bool kept = true;
    if (keeping) kept = co_await std::move(*keeping);
    const bool saved = co_await saving;
    co_return kept&& saved;
}

QCoro::Task<void> SubscriptionsController::_persistQuiet(std::optional<QString> document) {
    auto self = shared_from_this();
    co_await _persist(std::move(document));
}

QString SubscriptionsController::_uniqueAmong(const QString& name, const QString& leaveOutId) const {
    QSet<QString> taken;
    for (const Subscription& s : *state())
        if (s.id != leaveOutId) taken.insert(s.name.toLower());
    if (!taken.contains(name.toLower())) return name;
    for (int i = 2; i <= 99; ++i) {
        const QString candidate = name + u' ' + QString::number(i);
        if (!taken.contains(candidate.toLower())) return candidate;
    }
    return name;
}

QCoro::Task<Subscription> SubscriptionsController::addPending(QString name, QString url, QString id,
                                                              bool userNamed) {
    auto self = shared_from_this();
    co_await ready_;
    Subscription s;
    s.id = id;
    s.name = name.trimmed();
    s.url = url.trimmed();
    s.userNamed = userNamed;
    SubscriptionList list = *state();
    list.insert(list.begin(), s);
    _setState(std::move(list));
    co_await _persistQuiet();
    co_return s;
}

QCoro::Task<bool> SubscriptionsController::remove(QString id) {
    auto self = shared_from_this();
    co_await ready_;
    SubscriptionList kept, dropped;
    for (const Subscription& s : *state()) (s.id == id ? dropped : kept).push_back(s);
    _setState(std::move(kept));
    if (!co_await _persist()) co_return false;
    co_await _forgetCredentials(std::move(dropped));
    co_return true;
}

QCoro::Task<bool> SubscriptionsController::rename(QString id, QString name) {
    auto self = shared_from_this();
    co_await ready_;
    const QString unique = _uniqueAmong(name, id);
    SubscriptionList list = *state();
    for (Subscription& s : list)
        if (s.id == id) s = s.copyWith({.name = unique, .userNamed = true});
    _setState(std::move(list));
    co_return co_await _persist();
}

QCoro::Task<bool> SubscriptionsController::updateConfigUri(QString id, int index, QString newLink,
                                                           QString oldLink) {
    auto self = shared_from_this();
    const std::optional<qsizetype> at = _indexOf(id);
    if (!at) co_return true;
    SubscriptionList list = *state();
    Subscription& s = list[std::size_t(*at)];
    qsizetype i = index;
    if (i < 0 || i >= s.configUris.size() || s.configUris[i] != oldLink) i = s.configUris.indexOf(oldLink);
    if (i < 0) co_return true;
    const QString trimmed = newLink.trimmed();
    QStringList links = s.configUris;
    links[i] = trimmed;
    s = s.copyWith({.configUris = links});
    _setState(std::move(list));
    const bool saved = co_await _persist();
    co_await _carryOvpnCredentials(_credentials(), oldLink, trimmed);
    co_return saved;
}

QCoro::Task<QStringList> SubscriptionsController::pruneEnded(IsProtected isProtected) {
    auto self = shared_from_this();
    co_await ready_;
    const QDateTime now = QDateTime::currentDateTime();
    SubscriptionList kept, dropped;
    bool stamped = false;
    for (const Subscription& s : *state()) {
        if (subAutoRemovable(s, now, isProtected && isProtected(s))) {
            dropped.push_back(s);
        } else if (s.isEnded(now) && !s.endedAt) {
            kept.push_back(s.copyWith({.endedAt = now}));
            stamped = true;
        } else {
            kept.push_back(s);
        }
    }
    if (dropped.empty() && !stamped) co_return QStringList{};
    _setState(std::move(kept));
    co_await _persistQuiet();
    QStringList names;
    for (const Subscription& s : dropped) names.append(s.name);
    if (!dropped.empty()) {
        appLog(LogLevel::info, QStringLiteral("Removed %1 finished subscription(s) unused for %2 days")
                                   .arg(dropped.size())
                                   .arg(kEndedDaysBeforeRemoval));
        co_await _forgetCredentials(std::move(dropped));
    }
    co_return names;
}

Subscription SubscriptionsController::_stampEnded(const Subscription& before, Subscription after) {
    if (!after.endedReason()) {
        if (after.endedAt) return after.copyWith({.clearEndedAt = true});
        return after;
    }
    if (before.isEnded() && before.endedAt && before.usedBytes == after.usedBytes)
        return after.copyWith({.endedAt = *before.endedAt});
    return after.copyWith({.endedAt = QDateTime::currentDateTime()});
}

}  // namespace harlix
