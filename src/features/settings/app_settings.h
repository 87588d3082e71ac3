#pragma once

#include "core/l10n/app_language.h"
#include "core/state/dark_palette.h"
#include "data/models/json.h"
#include "vpn_core/build/build_options.h"
#include "vpn_core/runtime/vpn_status.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace harlix {

enum class AppAccent { violet, blue, rose, amber, cyan };
enum class WindowForm { portrait, landscape };
// The toolkit's theme mode as the settings keep it: only light or dark.
enum class ThemeMode { light, dark };

inline constexpr std::array<AppAccent, 5> kAppAccents = {AppAccent::violet, AppAccent::blue, AppAccent::rose,
                                                         AppAccent::amber, AppAccent::cyan};

QString memberName(AppAccent accent);
std::optional<AppAccent> appAccentFromName(const QString& name);
QString memberName(WindowForm form);
QString memberName(ThemeMode mode);

// The four public resolvers the tunnel-side DNS knows by address; the first is the default
// tunnelDns.
inline constexpr std::array<const char*, 4> kKnownResolvers = {"1.1.1.1", "1.0.0.1", "8.8.8.8", "9.9.9.9"};

struct SettingsReading;

// Every user setting as one value. Fields in the order of their JSON keys; each key is the
// field's name. Published as a shared immutable object: the controller replaces it whole.
struct AppSettings {
    QString backendOrigin;
    QString tunnelDns = QString::fromLatin1(kKnownResolvers[0]);
    SplitMode splitMode = SplitMode::off;
    QStringList splitPackages;
    bool autoUpdateSubs = true;
    bool autoPing = true;
    bool autoRemoveEndedSubs = true;
    bool hasFreeAccess = false;
    int lastConnectTabIndex = 0;
    QString lastSelectedUri;
    QString lastSelectedGroup;
    bool onboardingDone = true;
    DarkPalette darkPalette = DarkPalette::classic;
    QString lastSubPageId;
    QString importCategoryFilter;
    bool verboseLogs = false;
    bool closeHintShown = false;
    AppLanguage language = AppLanguage::system;
    ThemeMode themeMode = ThemeMode::dark;
    AppAccent accent = AppAccent::violet;
    RoutingMode routingMode = RoutingMode::smart;
    bool killSwitch = false;
    QString tunStack = QStringLiteral("gvisor");
    int mtu = 0;
    bool ipv6 = false;
    bool allowLan = false;
    bool enableMux = false;
    QString muxProtocol = QStringLiteral("h2mux");
    bool enableFragment = false;
    bool enableFakedns = false;
    bool reduceEffects = true;
    bool simpleTheme = false;
    bool groupByProtocol = true;
    int pingTimeoutSec = 6;
    QString dnsTunnelResolvers;
    ConnectionMode connectionMode = ConnectionMode::tun;
    WindowForm windowForm = WindowForm::portrait;

    // The values for missing keys (the backend origin being the built-in one).
    static AppSettings missingKeyDefaults();
    // What the controller starts from: missingKeyDefaults with language en and a landscape window.
    static AppSettings builtInDefault();

    // A wrong JSON type in a field that must have one fails the whole reading; unknown keys are
    // ignored, unknown enumeration names read as the field's default.
    static SettingsReading fromJson(const Json& map);
    Json toJson() const;

    // The fields copyWith may replace; a field left empty keeps its value.
    struct Changes {
        std::optional<AppAccent> accent{};
        std::optional<bool> autoPing{};
        std::optional<bool> autoRemoveEndedSubs{};
        std::optional<bool> autoUpdateSubs{};
        std::optional<QString> backendOrigin{};
        std::optional<bool> closeHintShown{};
        std::optional<ConnectionMode> connectionMode{};
        std::optional<DarkPalette> darkPalette{};
        std::optional<QString> dnsTunnelResolvers{};
        std::optional<bool> enableFakedns{};
        std::optional<bool> enableFragment{};
        std::optional<bool> enableMux{};
        std::optional<bool> groupByProtocol{};
        std::optional<bool> hasFreeAccess{};
        std::optional<bool> ipv6{};
        std::optional<bool> killSwitch{};
        std::optional<AppLanguage> language{};
        std::optional<int> lastConnectTabIndex{};
        std::optional<QString> lastSelectedGroup{};
        std::optional<QString> lastSelectedUri{};
        std::optional<QString> lastSubPageId{};
        std::optional<int> mtu{};
        std::optional<bool> onboardingDone{};
        std::optional<int> pingTimeoutSec{};
        std::optional<bool> reduceEffects{};
        std::optional<RoutingMode> routingMode{};
        std::optional<bool> simpleTheme{};
        std::optional<ThemeMode> themeMode{};
        std::optional<QString> tunStack{};
        std::optional<QString> tunnelDns{};
        std::optional<bool> verboseLogs{};
        std::optional<WindowForm> windowForm{};
    };
    // Checks nothing: normalising is the caller's work.
    AppSettings copyWith(const Changes& changes) const;

    // The DNS server inside the tunnel, always an encrypted one.
    QString remoteDns() const;
};

// Why a stored settings object does not read: the field and the JSON type it met.
struct SettingsReadError {
    QString message;  // "autoPing: expected a boolean, found string"
};

struct SettingsReading {
    std::optional<AppSettings> settings;  // set exactly when error is not
    std::optional<SettingsReadError> error;
};

}  // namespace harlix
