#pragma once

#include "core/async_result.h"
#include "core/state/notifier.h"
#include "data/models/json.h"
#include "features/settings/app_settings.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harlix {

class AppStorage;

// The ping time-out of the settings in whole seconds: a value that is no number gives 6, a number
// is rounded (halves away from zero) and held within 2 to 20.
int clampPingTimeout(const Json& value);

// Hands the settings' ping time-out to every measurement at once: the WebSocket probe, the direct
// TCP connects and the measuring engine always share one value.
void applyPingTimeout(const Json& seconds);

// Hands the settings' tunnel DNS to the measuring engine; a blank text keeps the one it has.
void applyPingDns(const QString& server);

// Hands the settings' TLS-fragment choice to the measuring engine's next start.
void applyPingFragment(bool on);

// The settings' tunnelDns form of a text: trimmed, or the default address when none, empty or not
// a usable DNS address.
QString _sanitizeDns(const std::optional<QString>& text);

// How setTunnelDns ended: refused addresses change nothing.
struct TunnelDnsOutcome {
    bool accepted = false;
    bool written = false;
};

// Owns the app's one settings record: loads it at start, publishes every edit at once, stores the
// record after each, and pushes the values other parts keep in static switches. Edits made before
// the load has finished are published at once and replayed on top of the loaded record.
class SettingsController final : public Notifier<AppSettings>,
                                 public std::enable_shared_from_this<SettingsController> {
public:
    using StoreGetter = std::function<std::shared_ptr<AppStorage>()>;
    using Edit = std::function<AppSettings(const AppSettings&)>;

    static constexpr const char* kStorageKey = "tolmar_settings";
    // Where a stored record that does not read is kept before anything is written over it.
    static constexpr const char* kUnreadableKey = "tolmar_settings_unreadable";

    // Publishes the built-in default record and starts the load.
    static std::shared_ptr<SettingsController> create(StoreGetter store);

    // The load, the replay of early edits and the push of the statics are done.
    QCoro::Task<void> loaded();
    bool isLoaded() const { return _loaded.isSet(); }

    bool needsOnboarding() const { return !state()->onboardingDone; }

    // Each publishes before it returns; the task ends when the record is stored (true) or the
    // write failed (false; the published record keeps the edit). A skipped call ends at once.
    QCoro::Task<bool> setLastSelection(QString uri, QString group);
    QCoro::Task<bool> setVerboseLogs(bool on);
    QCoro::Task<bool> setLastSubPageId(QString id);
    QCoro::Task<bool> setLastConnectTabIndex(int index);
    QCoro::Task<bool> setOnboardingDone();
    QCoro::Task<bool> setPingTimeoutSec(double seconds);
    QCoro::Task<bool> setConnectionMode(ConnectionMode mode);
    QCoro::Task<bool> setLanguage(AppLanguage language);
    QCoro::Task<bool> setAccent(AppAccent accent);
    QCoro::Task<bool> setDarkPalette(DarkPalette palette);
    QCoro::Task<bool> setThemeMode(ThemeMode mode);
    QCoro::Task<bool> setIpv6(bool on);
    QCoro::Task<bool> setEnableFakedns(bool on);
    QCoro::Task<bool> setMtu(int mtu);
    QCoro::Task<bool> setTunStack(QString stack);
    QCoro::Task<bool> setEnableFragment(bool on);
    QCoro::Task<bool> setEnableMux(bool on);
    QCoro::Task<bool> setKillSwitch(bool on);
    QCoro::Task<bool> setDnsTunnelResolvers(QString text);
    QCoro::Task<TunnelDnsOutcome> setTunnelDns(QString text);
    QCoro::Task<bool> setRoutingMode(RoutingMode mode);
    QCoro::Task<bool> setAutoPing(bool on);
    QCoro::Task<bool> setGroupByProtocol(bool on);
    QCoro::Task<bool> setAutoRemoveEndedSubs(bool on);
    QCoro::Task<bool> setAutoUpdateSubs(bool on);
    QCoro::Task<bool> setSimpleTheme(bool on);
    QCoro::Task<bool> setWindowForm(WindowForm form);

    // Takes the settings of a backup, keeping this installation's backend origin, connection mode,
    // window form, close hint and selection. None when stored; else why not (a backup that does
    // not read changes nothing).
    QCoro::Task<std::optional<QString>> restore(Json map);

    // The MTU field's reading: trimmed; empty gives 0; 0 or 1280 to 9000 give themselves; any
    // other text gives none.
    static std::optional<int> parseMtu(const QString& text);

    // The switches of other parts the settings push, in the order they are pushed.
    enum class Static { pingTimeout = 1, pingDns, pingFragment, tunnelResolvers, preferredMode };

private:
    explicit SettingsController(StoreGetter store);

    std::shared_ptr<AppStorage> _store() const { return store_(); }
    void _patch(const Edit& edit);
    QCoro::Task<bool> _persist();
    QCoro::Task<bool> _edit(Edit edit);
    QCoro::Task<void> _load();
    QCoro::Task<bool> _hasLegacyData();
    QCoro::Task<bool> _keepUnreadable();
    void _applyStatics(std::initializer_list<Static> steps) const;
    static QCoro::Task<bool> _skipped();

    StoreGetter store_;
    AsyncResult<bool> _loaded;
    std::optional<std::vector<Edit>> pending_ = std::vector<Edit>();
    // The stored text that did not read, until it is copied aside; with why it did not read.
    std::optional<QString> unreadable_;
    QString unreadableWhy_;
};

}  // namespace harlix
