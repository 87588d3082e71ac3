#pragma once

#include "core/async_result.h"
#include "core/state/notifier.h"
#include "features/configs/custom_config.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace harlix {

class AppStorage;
class OpenVpnCredentialStore;

// Owns the configurations the user added by hand and the groups they sort them into: imports
// with duplicate detection, edits, moves and reorders, the stored document, and the OpenVPN
// credentials no remaining entry needs. Every operation waits for the load, computes its new
// state from the state of that moment and publishes it before its first wait.
//
// The operations that only change the state give false when the save failed (the new state is
// published all the same, and the credential clean-up after it is skipped).
class ImportedConfigsController final : public Notifier<ImportedState>,
                                        public std::enable_shared_from_this<ImportedConfigsController> {
public:
    static constexpr const char* kStorageKey = "tolmar_imported_configs";
    static constexpr const char* kSubscriptionsKey = "tolmar_subscriptions";

    // Publishes the empty state and starts the load at once.
    static std::shared_ptr<ImportedConfigsController> create(std::shared_ptr<AppStorage> storage);
    ~ImportedConfigsController() override;

    // The stored document has been loaded, or did not load; never fails.
    QCoro::Task<void> ready();
    bool isReady() const { return loaded_.isSet(); }

    // None when the save failed.
    QCoro::Task<std::optional<ImportOutcome>> importDetailed(QString text,
                                                             std::optional<QString> groupId = std::nullopt);
    // The group of that name (letter case and blanks aside), else a new one first in the list;
    // none when the new one's save failed.
    QCoro::Task<std::optional<ImportGroup>> createGroup(QString name);
    QCoro::Task<bool> rename(QString id, QString remark);
    QCoro::Task<bool> updateUri(QString id, QString link);
    QCoro::Task<bool> remove(QString id);
    QCoro::Task<bool> removeMany(QStringList ids);
    QCoro::Task<bool> moveManyToGroup(QStringList ids, QString groupId);
    QCoro::Task<bool> reorderInGroup(QString groupId, int from, int to);
    QCoro::Task<bool> renameGroup(QString id, QString name);
    QCoro::Task<bool> removeGroup(QString id);
    QCoro::Task<bool> removeGroupWithConfigs(QString id);
    QCoro::Task<bool> reorderGroups(int from, int to);
    // The given ids that are groups, in that order, then the other groups in theirs: one write.
    QCoro::Task<bool> reorderGroupsByIds(QStringList ids);
    // Adds a backup's configurations whose links are new (first) and its groups this installation
    // lacks (last); the number of configurations, none when the save failed.
    QCoro::Task<std::optional<int>> importBackup(Json items, std::optional<Json> groups);

    // The stored document of a state.
    static Json document(const ImportedState& state);

private:
    explicit ImportedConfigsController(std::shared_ptr<AppStorage> storage);

    QCoro::Task<void> _load();
    QCoro::Task<bool> _persist();
    QCoro::Task<QStringList> _needingCredentials(std::vector<CustomConfig> configs);
    QCoro::Task<void> _forgetCredentials(std::vector<CustomConfig> dropped);
    OpenVpnCredentialStore& _credentials();

    std::shared_ptr<AppStorage> _storage;
    std::unique_ptr<OpenVpnCredentialStore> _creds;
    AsyncResult<bool> loaded_;
    // A stored text that did not read, until it is copied aside before the first save.
    std::optional<QString> unreadable_;
    QString unreadableWhy_;
};

}  // namespace harlix
