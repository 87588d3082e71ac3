#pragma once

#include "core/async_result.h"
#include "core/http/http_cancel.h"
#include "core/off_loop.h"
#include "core/state/notifier.h"
#include "features/configs/sub_client.h"
#include "features/configs/sub_fetch.h"
#include "features/configs/subscription.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harlix {

class AppStorage;
class OpenVpnCredentialStore;

using SubscriptionList = std::vector<Subscription>;

// The stored document text of the list, built off the event loop (a large list takes long).
QCoro::Task<OffLoopResult<QString>> documentTextOffLoop(SubscriptionList list);

// Whether pruneEnded drops the subscription at `now`: it is not protected, it has ended, and a
// download within the last day still found it ended 30 days or more after it was first seen so.
bool subAutoRemovable(const Subscription& s, const QDateTime& now, bool isProtected);

// Gives the new link the stored OpenVPN credentials of the old one, unless it has its own; true
// when it now has them. Only between two OpenVPN share links of different connection keys.
QCoro::Task<bool> _carryOvpnCredentials(OpenVpnCredentialStore& creds, QString oldLink, QString newLink);

// How a refresh takes the answer: adoptTitle takes the server's title while the name is still the
// one the refresh began with, even when the user chose it.
struct SubRefreshOptions {
    bool adoptTitle = false;
    std::optional<HttpCancel> cancelToken = std::nullopt;
};

// Owns the user's subscriptions: the list in display order, its stored document, the downloads
// that refresh it, and the OpenVPN credentials no remaining entry needs.
class SubscriptionsController final : public Notifier<SubscriptionList>,
                                      public std::enable_shared_from_this<SubscriptionsController> {
public:
    // The proxy rule of the app's own local proxy ("PROXY host:port"), or none.
    using OwnProxy = std::function<QCoro::Task<std::optional<QString>>()>;
    using IsProtected = std::function<bool(const Subscription&)>;

    using RefreshOptions = SubRefreshOptions;

    static constexpr const char* kStorageKey = "tolmar_subscriptions";
    static constexpr const char* kImportedKey = "tolmar_imported_configs";

    // Publishes the empty list and starts the load at once.
    static std::shared_ptr<SubscriptionsController> create(std::shared_ptr<AppStorage> storage,
                                                           std::shared_ptr<SubClient> client,
                                                           OwnProxy ownProxy);

    // Completes once the stored list has been loaded, also when that failed.
    QCoro::Task<void> ready();
    bool isReady() const { return ready_.isSet(); }

    QCoro::Task<Subscription> addPending(QString name, QString url, QString id, bool userNamed);
    // False when the save failed (the list is published anyway; the clean-up is skipped).
    QCoro::Task<bool> remove(QString id);
    QCoro::Task<bool> rename(QString id, QString name);
    // Puts a link back as it was, without a download.
    QCoro::Task<bool> setUrl(QString id, QString link);
    QCoro::Task<bool> updateConfigUri(QString id, int index, QString newLink, QString oldLink);
    // The names of the dropped subscriptions, in list order.
    QCoro::Task<QStringList> pruneEnded(IsProtected isProtected);
    // Adds a backup's subscriptions whose links are new, first; their number, none when the save failed.
    QCoro::Task<std::optional<int>> importBackup(Json items);

    // Downloads.
    QCoro::Task<SubResult<SubFetchResult>> _fetch(QString url, std::optional<HttpCancel> cancelToken);
    QCoro::Task<SubResult<Subscription>> refresh(QString id, RefreshOptions options = {});
    QCoro::Task<SubResult<Subscription>> add(QString name, QString link);
    QCoro::Task<SubResult<Subscription>> updateUrl(QString id, QString link);

    // Readers of the answer's headers.
    static std::optional<QString> supportUrlOf(const std::optional<QString>& header);
    static std::optional<QString> _titleOf(const SubHeaders& headers);
    static std::optional<QString> _announceOf(const SubHeaders& headers);
    static std::optional<QString> _speedTestOf(const SubHeaders& headers);
    // The short text a log line shows for a failure.
    static QString _why(const SubFetchError& error);

    QString _uniqueAmong(const QString& name, const QString& leaveOutId) const;
    QCoro::Task<void> _forgetCredentials(SubscriptionList dropped);
    // Writes the published list; `document` is its text when it was built already.
    QCoro::Task<bool> _persist(std::optional<QString> document = std::nullopt);
    QCoro::Task<void> _persistQuiet(std::optional<QString> document = std::nullopt);

    // The stamp of an update: endedAt kept while the subscription stays ended with the same usage,
    // set anew when it ends or its usage moves, cleared when it runs.
    static Subscription _stampEnded(const Subscription& before, Subscription after);
    // The document text of a list, as written.
    static std::string _documentText(const SubscriptionList& list);

private:
    SubscriptionsController(std::shared_ptr<AppStorage> storage, std::shared_ptr<SubClient> client,
                            OwnProxy ownProxy);

    QCoro::Task<void> _load();
    // Publishes the list and hands every link to the relay legs.
    void _setState(SubscriptionList list);
    OpenVpnCredentialStore& _credentials();
    std::optional<qsizetype> _indexOf(const QString& id) const;

    std::shared_ptr<AppStorage> _storage;
    std::shared_ptr<SubClient> _client;
    OwnProxy _ownProxy;
    AsyncResult<bool> ready_;
    qint64 _refreshSeq = 0;
    QHash<QString, qint64> _lastApplied;
    std::unique_ptr<OpenVpnCredentialStore> _creds;
    // The stored text that did not read, until it is copied aside before the first save.
    std::optional<QString> unreadable_;
    QString unreadableWhy_;
};

}  // namespace harlix
