#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace harlix {

class AppStorage;
class BuiltinValues;

// The backend environment the app talks to; replaced as a whole whenever the endpoint in use changes.
struct AppEnv {
    QString backendOrigin;  // scheme, host and optional port, no trailing "/"; the client adds "/api"
    QString subOrigin;      // always the same as backendOrigin

    // Both origins set to one endpoint's origin.
    static AppEnv forOrigin(const QString& origin) { return AppEnv{origin, origin}; }
    // Before any endpoint is chosen: the built-in default backend origin (empty without one).
    static AppEnv initial(const BuiltinValues& builtin);

    bool operator==(const AppEnv&) const = default;
};

// The built-in default backend origin, which is also the default of the settings' backendOrigin.
QString defaultBackendOrigin(const BuiltinValues& builtin);

// AppSettings::backendOrigin as the settings controller stored it: member "backendOrigin" of the
// JSON object under tolmar_settings. None when the key is missing or not an object; a member that
// is present but not a string is a fault of the record, logged and also given as none.
QCoro::Task<std::optional<QString>> readStoredBackendOrigin(AppStorage& store);

inline constexpr const char* kSettingsKey = "tolmar_settings";

}  // namespace harlix
