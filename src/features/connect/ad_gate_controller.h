#pragma once

#include "core/l10n/strings.h"
#include "core/state/notifier.h"
#include "features/configs/config_entry.h"
#include "features/connect/gate_notices.h"
#include "vpn_core/runtime/vpn_status.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harlix {

class SystemProxy;

enum class AdGatePhase { idle };

// Published once and never changed; nothing watches it.
struct AdGateState {
    AdGatePhase phase = AdGatePhase::idle;
    QString text;
    bool flag = false;
};

// What the gate drives and reads, handed in by its provider (or by a test).
struct AdGateParts {
    // The connection controller: its published status and active link, and its operations.
    std::function<VpnState()> status;
    std::function<std::optional<QString>()> activeUri;
    std::function<QCoro::Task<bool>(ConfigEntry entry, bool persist)> connect;
    std::function<QCoro::Task<bool>(std::vector<ConfigEntry> entries, QString remark, bool persist)>
        connectBest;
    std::function<QCoro::Task<void>()> disconnect;
    // The connect list's free rows at the moment of asking.
    std::function<std::vector<PingedConfig>()> freeRows;
    // Proxy mode is running, or preferred: then the system proxy is the app's own business.
    std::function<bool()> proxyModeInUse;
    std::shared_ptr<SystemProxy> systemProxy;
    std::function<std::shared_ptr<GateNotices>()> notices;  // may give none
    std::function<Strings()> strings;
    // Announces every publication of the connection controller's record, so that a wait for the
    // old tunnel's stop ends as soon as the status moves; may be none (the waits then run full).
    std::shared_ptr<NotifierBase> statusChanges;
    // How a dial waits for the old tunnel to stop: at most `polls` reads, each wait at most
    // `pollEvery`.
    std::chrono::milliseconds pollEvery{150};
    int polls = 30;
};

// Every connect and disconnect the user starts on the connect screen goes through here: each
// request is a numbered job; a live tunnel is stopped before the new target is dialled, and a job
// that waited for that stop dials only when no newer request came in meanwhile.
class AdGateController final : public Notifier<AdGateState>,
                               public std::enable_shared_from_this<AdGateController> {
public:
    static std::shared_ptr<AdGateController> create(AdGateParts parts);

    QCoro::Task<void> connectWithAds(ConfigEntry entry, bool isFree);
    QCoro::Task<void> connectFree(ConfigEntry entry);
    QCoro::Task<void> connectBestWithAds(std::vector<ConfigEntry> entries, QString remark);
    QCoro::Task<void> disconnectWithAds();

    bool isFreeUri(const std::optional<QString>& uri) const;

    struct PendingBest {
        std::vector<ConfigEntry> entries;
        QString remark;
    };
    // The request being dialled, for the screens to mark its row or group.
    std::optional<QString> pendingUri() const;
    bool busy() const { return _job != nullptr; }
    std::optional<PendingBest> pendingBest() const;

    int _sequence() const { return _seq; }

private:
    struct _Job {
        std::vector<ConfigEntry> entries;
        QString remark;
        bool best = false;
        bool isFree = false;
    };

    explicit AdGateController(AdGateParts parts);

    QCoro::Task<void> _run(std::shared_ptr<const _Job> job);
    QCoro::Task<void> _connectTarget(std::shared_ptr<const _Job> job, int number);
    QCoro::Task<void> _dialTarget(std::shared_ptr<const _Job> job, int number);
    QCoro::Task<void> _warnForeignProxy();
    void _toast();
    void _log(const QString& text) const;

    AdGateParts parts_;
    int _seq = 0;
    std::shared_ptr<const _Job> _job;
};

}  // namespace harlix
