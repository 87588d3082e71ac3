#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

#include "data/models/ordered_map.h"
#include "platform/known_folders.h"

// The smart-routing rule-set files kept under the app data folder, refreshed from the rules host.
namespace harlix {

class HttpClient;

class RuleSetCache {
public:
    static constexpr qint64 kMinDownloadBytes = 4096;
    static constexpr qint64 kMaxDownloadBytes = 32 * 1024 * 1024;
    static constexpr qint64 kMaxAgeSeconds = 7 * 24 * 3600;

    // The process's cache: the process environment, the built-in rules origin, the shared client.
    static RuleSetCache& instance();

    // env: where the rules folder comes from (APPDATA, HOME, USERPROFILE), read on first use.
    // rulesOrigin: "https://host[:port]" of the rule-set server; none or not https: no refresh.
    RuleSetCache(KnownFolders::Lookup env, std::optional<QString> rulesOrigin, HttpClient& http);
    ~RuleSetCache();  // a refresh in flight must have ended
    RuleSetCache(const RuleSetCache&) = delete;
    RuleSetCache& operator=(const RuleSetCache&) = delete;

    // The rule sets, in order.
    static const std::vector<QString>& names();
    // APPDATA, else $XDG_DATA_HOME, else $HOME/.local/share, with "/" for "\" and "/Harlix/rules".
    static std::optional<QString> rulesFolder(const KnownFolders::Lookup& env);

    // Rule-set name -> file path, in rule-set order, for each file that is valid now.
    OrderedMap<QString, QString> cachedPaths();

    // Starts a refresh without waiting for it.
    void kick();

    // Completes when the refresh is done; callers during a refresh share it. Never fails.
    QCoro::Task<void> refresh();

private:
    struct Flight {
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

    const std::optional<QString>& _folder();
    QCoro::Task<void> _run(std::shared_ptr<Flight> flight);
    QCoro::Task<void> _download(QString url, QString path);

    KnownFolders::Lookup env_;
    std::optional<QString> origin_;
    HttpClient& http_;
    std::optional<std::optional<QString>> folder_;  // outer: worked out yet
    std::shared_ptr<Flight> flight_;
};

}  // namespace harlix
